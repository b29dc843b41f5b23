#include "app/app/run.h"

int main(int argc, char** argv) {
  // The upload worker, the update loop, the sign-in task and the exit-time
  // update install plug in here as they are built.
  app::run(argc, argv, app::Hooks{});
}
