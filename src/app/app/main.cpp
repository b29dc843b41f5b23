#include "app/app/run.h"
#include "app/worker/run.h"

int main(int argc, char** argv) {
  app::Hooks hooks;
  hooks.background_tasks.push_back(worker::run);
  // The update loop, the sign-in task and the exit-time update install plug
  // in here as they are built.
  app::run(argc, argv, std::move(hooks));
}
