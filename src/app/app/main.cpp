#include <memory>

#include "app/app/run.h"
#include "app/app/sign_in.h"
#include "app/app/updater.h"
#include "app/worker/run.h"

int main(int argc, char** argv) {
  // Taken before anything can replace the program file.
  auto installation = updates::Installation::current(argc, argv);
  auto updater = std::make_shared<app::Updater>(installation ? std::move(installation).value() : updates::Installation{});

  app::Hooks hooks;
  hooks.background_tasks.push_back(worker::run);
  hooks.background_tasks.push_back([updater](app::Application& app) { updater->run(app); });
  hooks.sign_in_link = app::complete_sign_in;
  hooks.at_exit = [updater](app::Application& app) { updater->install_at_exit(app); };
  app::run(argc, argv, std::move(hooks));
}
