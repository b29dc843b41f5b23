#pragma once

#include "app/app/hooks.h"

namespace app {

// The program: hands a later launch over to the running instance (exit 0),
// else builds the context, the window and the state, runs the event loop on
// the calling (main) thread and leaves the process with the exit code asked
// for. A failed start exits with 101 after saying why on standard error.
[[noreturn]] void run(int argc, char** argv, Hooks hooks);

}  // namespace app
