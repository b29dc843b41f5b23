#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app/folders.h"
#include "platform/single_instance/guard.h"

namespace app {

// Where the launcher passes the instance it claimed on to the windowed
// program that it runs in its place (see `Guard::pass_on`).
inline constexpr const char* passed_instance_variable = "CORVANTA_INSTANCE_FDS";

// Says on standard error why the program cannot start, "Corvanta could not
// start: " and `reason`, and leaves the process with exit code 101.
[[noreturn]] void stop_start(const std::string& reason);

// The first step of every launch, before anything of the program is built:
// the guard of the instance that this launch is to be, taken over from the
// launcher when it passed one on, else newly acquired. A later launch
// instead hands `arguments` and its working folder over to the running
// instance and leaves the process: with 0 once the instance confirmed, with
// 1 and a line on standard error when it did not within 10 seconds; it never
// becomes a second instance.
std::unique_ptr<platform::single_instance::Guard> claim_instance(const Folders& folders,
                                                                 const std::vector<std::string>& arguments);

}  // namespace app
