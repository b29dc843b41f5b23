#include "platform/webview/grants.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace platform::webview {

Route route_command(std::string_view command, const Grants& grants, std::string_view window_label) {
  if (!command.starts_with(shell_command_prefix)) return Route::program;
  if (window_label != grants.window_label) return Route::refused;
  const bool granted = std::find(grants.commands.begin(), grants.commands.end(), command) != grants.commands.end();
  return granted ? Route::shell : Route::refused;
}

std::string refusal_text(std::string_view command) {
  // The name is the page's own text: quoted and escaped whole, so that a
  // NUL or a quote in it can neither cut the answer short nor blur where
  // the name ends.
  const std::string quoted =
      nlohmann::json(std::string(command)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "Command " + quoted + " not allowed by ACL";
}

}  // namespace platform::webview
