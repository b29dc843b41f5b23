#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/app/folders.h"
#include "app/app/hooks.h"
#include "app/app/runtime.h"
#include "app/app/shell.h"
#include "app/app/state.h"

namespace app {

// The handle of the running application that every handler, task and
// command is given: the shell, the runtime, the per-user folders, the launch
// arguments, the hooks and, once the set-up hook made it, the `AppState`.
class Application {
 public:
  Application(Shell& shell, Runtime& runtime, Folders folders, std::vector<std::string> arguments, Hooks hooks);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  Shell& shell() const { return shell_; }
  Runtime& runtime() const { return runtime_; }
  const Folders& folders() const { return folders_; }
  // The process's arguments, the program path first.
  const std::vector<std::string>& arguments() const { return arguments_; }
  const Hooks& hooks() const { return hooks_; }

  // The state the set-up hook made. Asking before it exists is a programming
  // fault and ends the program.
  AppState& state() const;
  bool has_state() const { return state_.load() != nullptr; }
  // Set once, by the set-up hook.
  void manage(std::unique_ptr<AppState> state);

 private:
  Shell& shell_;
  Runtime& runtime_;
  const Folders folders_;
  const std::vector<std::string> arguments_;
  const Hooks hooks_;
  std::unique_ptr<AppState> owned_state_;
  std::atomic<AppState*> state_{nullptr};
};

}  // namespace app
