#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform::webview {

// The name of the page's message handler: window.webkit.messageHandlers.<name>.
inline constexpr const char* message_handler = "corvanta";
// Present only while tracing: takes the page's policy violations.
inline constexpr const char* trace_handler = "corvantaTrace";

// The script put into the page before its own scripts: `window.__corvanta`
// with `invoke(command, args)` (a promise of the reply; rejected with the
// failure text), `listen(event, handler)` (a promise of the function that
// ends the subscription), `emit`, `emitTo` and `scaleFactor`; a press on an
// element marked `data-window-drag` moves the window. While tracing it also
// reports policy violations.
std::string_view bridge_script();

// A command message as the page's bridge sends it: {"command": text, "args": any}.
// None for anything else, and for a message nested deeper than the program's
// JSON depth limit.
struct CommandMessage {
  std::string command;
  nlohmann::json args;
};
std::optional<CommandMessage> read_command_message(std::string_view text);

// The script that hands one event to the page: fixed text around the JSON of
// {"event", "payload"}, written in ASCII so nothing in it can end the literal.
std::string event_script(std::string_view event, const nlohmann::json& payload);

}  // namespace platform::webview
