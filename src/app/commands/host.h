#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/desktop.h"
#include "app/commands/shared_runs.h"
#include "model/account.h"
#include "model/result.h"
#include "store/store.h"

namespace commands {

// The running application as the commands see it: its state, its runtime,
// its updater and its desktop. The shell provides one for the life of the
// process; tests give one over a real store and a recording desktop.
class Host {
 public:
  virtual ~Host() = default;

  virtual Desktop& desktop() = 0;
  virtual const store::Store& store() = 0;

  // A copy of the signed-in account; "Sign in to continue" when nobody is.
  virtual model::Result<model::Account> account() = 0;
  // Nobody is signed in any more (the stored account is the caller's).
  virtual void clear_account() = 0;
  // Holds sign-ins off: none lands while the caller checks who is signed in
  // and writes what a sign-out changes.
  virtual std::unique_lock<std::mutex> sign_in_turn() = 0;
  // When every one of `paths` was dropped on the main window, takes them out
  // and gives true; otherwise leaves the dropped set as it was. An empty list
  // takes nothing and gives true.
  virtual bool take_dropped(const std::vector<std::filesystem::path>& paths) = 0;

  // Starts a browser sign-in to the workspace the user typed.
  virtual model::Status begin_sign_in(std::string_view typed) = 0;

  // The running program's version, e.g. "0.1.11".
  virtual std::string version() = 0;
  // The version of the downloaded update waiting for install, if any.
  virtual std::optional<std::string> waiting_update() = 0;
  // The waiting update's version, or that of one newly downloaded (then
  // "desktop:changed" was sent); none when nothing newer is offered. Blocks
  // on the network.
  virtual model::Result<std::optional<std::string>> fetch_update() = 0;
  // Takes the waiting update out and installs it: false when none waited.
  // Does not restart.
  virtual model::Result<bool> install_update() = 0;

  // Appends one line to the failure log: `label`, the error's text and its
  // causes. A failure to log is swallowed.
  virtual void log_failure(const std::string& label, const model::Error& error) = 0;

  // A task of the runtime's worker threads; it must never block.
  virtual void spawn(std::function<void()> task) = 0;
  // A job of the runtime's pool for blocking work (files, the store); it
  // starts at once, whatever the network holds up, unless as many jobs as
  // the process's descriptors allow already run. False when no thread can
  // run it: the job was dropped unrun, and the caller answers instead.
  [[nodiscard]] virtual bool spawn_blocking(std::function<void()> job) = 0;
  // A job that waits on the network (and may do store and file work
  // besides), on the runtime's lane for such work: only as many run at once
  // as the process's descriptors allow, and the rest wait their turn. Exactly
  // one of `job` and `late` runs: `late`, in its place, when the job found
  // no turn within the lane's wait. False as for `spawn_blocking`, and then
  // neither runs.
  [[nodiscard]] virtual bool spawn_network(std::function<void()> job, std::function<void()> late) = 0;
  // A job that shows a dialog and waits for the user, on the runtime's lane
  // for dialogs. False as for `spawn_blocking`.
  [[nodiscard]] virtual bool spawn_dialog(std::function<void()> job) = 0;

  // The runs that calls of one command share (the Snapshot's), for as long
  // as this host lives.
  SharedRuns& shared_runs() { return shared_runs_; }

 private:
  SharedRuns shared_runs_;
};

}  // namespace commands
