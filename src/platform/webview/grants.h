#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::webview {

// Commands of the shell itself carry this prefix; any other name is one of
// the program's commands.
inline constexpr std::string_view shell_command_prefix = "shell:";

// Which of the shell's commands the page of which window may call.
struct Grants {
  std::string window_label;
  std::vector<std::string> commands;
};

enum class Route { program, shell, refused };

// Where a command from the page of the window `window_label` goes.
Route route_command(std::string_view command, const Grants& grants, std::string_view window_label);

// The failure a refused command answers with; it names the command as a
// JSON string.
std::string refusal_text(std::string_view command);

}  // namespace platform::webview
