#include "app/app/run.h"
#include "app/app/sign_in.h"
#include "app/worker/run.h"

int main(int argc, char** argv) {
  app::Hooks hooks;
  hooks.background_tasks.push_back(worker::run);
  hooks.sign_in_link = app::complete_sign_in;
  // The update loop and the exit-time update install plug in here as they
  // are built.
  app::run(argc, argv, std::move(hooks));
}
