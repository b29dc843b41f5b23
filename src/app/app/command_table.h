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

}  // namespace app
