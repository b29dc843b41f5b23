#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app/folders.h"
#include "platform/single_instance/guard.h"

namespace app {

// The launcher and the windowed program that it runs lie side by side; an
// update replaces the windowed program.
inline constexpr const char* launcher_file = "corvanta-desktop";
inline constexpr const char* windowed_file = "corvanta-desktop-main";

// What starts the program from outside, as at login: the launcher beside
// the windowed `program`, which hands over without loading the desktop when
// the program already runs; `program` itself where no launcher lies beside it.
std::filesystem::path launch_path(const std::filesystem::path& program);

// Where the launcher passes the instance it claimed on to the windowed
// program that it runs in its place (see `Guard::pass_on`).
inline constexpr const char* passed_instance_variable = "CORVANTA_INSTANCE_FDS";

// The exit code of a start that could not be completed.
inline constexpr int start_failure = 101;

// Says on standard error why the program cannot start, "Corvanta could not
// start: " and `reason`, and leaves the process with `start_failure`.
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
