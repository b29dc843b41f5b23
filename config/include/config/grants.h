#pragma once

#include <array>
#include <string_view>

namespace config {

// The shell's own commands the page may call, and only from the window
// labelled `grants_window`. The program's commands are not listed: they go
// to its command handler unchecked. Every other shell command is refused.
inline constexpr const char* grants_window = "main";
inline constexpr std::array<std::string_view, 6> granted_shell_commands = {
    "shell:event.emit",     "shell:event.emit_to",       "shell:event.listen",
    "shell:event.unlisten", "shell:window.scale_factor", "shell:window.start_dragging",
};

}  // namespace config
