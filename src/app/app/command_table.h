#pragma once

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app/invoke.h"

namespace app {

// Where a command runs: inline ones on the main thread, answered before the
// handler returns; the others (network, dialogs, file capture) as tasks.
enum class Runs { Inline, Task };

struct Command {
  std::string_view name;
  Runs runs;
  Reply (*body)(Application& app, const nlohmann::json& args);
};

// The 28 commands the page may call.
std::span<const Command> command_table();

// Runs one command's body. An exception that escapes it (a library's, say)
// becomes a failure of this call instead of ending the program, which it
// would from the main loop or from a task of the runtime.
Reply run_body(const Command& command, Application& app, const nlohmann::json& args);

}  // namespace app
