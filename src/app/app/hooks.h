#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/app/invoke.h"

namespace app {

class Application;

// The work other modules plug into the shell, given to `app::run` by `main`.
struct Hooks {
  // Started by the set-up hook, in order, each as a task of the runtime;
  // never awaited or stopped (the upload worker, the update loop).
  std::vector<std::function<void(Application&)>> background_tasks;
  // The sign-in task for one received link of the program's scheme, run on
  // the runtime's lane apart by `app::on_open_url` (it waits on the
  // network). Without it links are dropped.
  std::function<void(Application&, const std::string& link)> sign_in_link;
  // The page's command handler; without it every command is not found.
  CommandHandler commands;
  // Run on the main thread when the event loop has ended (`on_run_event`),
  // before the process exits (installing a waiting update); its outcome is
  // not looked at.
  std::function<void(Application&)> at_exit;
};

}  // namespace app
