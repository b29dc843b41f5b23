#pragma once

#include <mutex>
#include <optional>

#include "app/updates/updates.h"

namespace app {

class Application;

// The self-updater wired to this application: the update loop started by
// the set-up hook and the install of a waiting update when the event loop
// ends. One per process; the context it builds lives as long as it does.
class Updater {
 public:
  // A restart runs the launch's arguments again, less its links of the
  // program's scheme: a sign-in link is used once.
  explicit Updater(updates::Installation installation);
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // The update context over the state's waiting-update slot, the page's
  // events and the desktop notifications; made on first use, after set-up.
  const updates::Context& context(Application& app);

  // A background task: the loop's checks and downloads run on the pool for
  // blocking work, so they never hold up a worker thread.
  void run(Application& app);

  // The exit-time action: installs a waiting update; the outcome is ignored.
  void install_at_exit(Application& app);

 private:
  updates::Installation installation_;
  std::once_flag made_;
  std::optional<updates::Context> context_;
};

}  // namespace app
