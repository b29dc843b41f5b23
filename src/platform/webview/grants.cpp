#include "platform/webview/grants.h"

#include <algorithm>

namespace platform::webview {

Route route_command(std::string_view command, const Grants& grants, std::string_view window_label) {
  if (!command.starts_with(shell_command_prefix)) return Route::program;
  if (window_label != grants.window_label) return Route::refused;
  const bool granted = std::find(grants.commands.begin(), grants.commands.end(), command) != grants.commands.end();
  return granted ? Route::shell : Route::refused;
}

std::string refusal_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace platform::webview
