/*
 * Wires the upload worker, updater, sign-in and page commands into the hooks and gives control to
 * `app::run`, which never returns; the background task, the commands and the exit hook share one
 * updater.
 */
#include <memory>

#include "app/app/linux_desktop.h"
#include "app/app/run.h"
#include "app/app/sign_in.h"
#include "app/app/updater.h"
#include "app/worker/run.h"

int main(int argc, char** argv) {
  // Taken before anything can replace the program file.
  auto taken = updates::Installation::current(argc, argv);
  // On failure the record stays empty, and enabling autostart is then refused.
  const auto installation = taken ? std::move(taken).value() : updates::Installation{};
  auto updater = std::make_shared<app::Updater>(installation);

  app::Hooks hooks;
  hooks.background_tasks.push_back(worker::run);
  hooks.background_tasks.push_back([updater](app::Application& app) { updater->run(app); });
  hooks.sign_in_link = app::complete_sign_in;
  hooks.commands = app::desktop_commands(updater, installation);
  hooks.at_exit = [updater](app::Application& app) { updater->install_at_exit(app); };
  app::run(argc, argv, std::move(hooks));
}
