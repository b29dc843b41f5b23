#include "platform/webview/bridge.h"

namespace platform::webview {

std::string_view bridge_script() {
  return R"js((() => {
  const handler = window.webkit.messageHandlers.corvanta;
  const listeners = new Map();
  const invoke = (command, args) =>
    handler.postMessage(JSON.stringify({ command, args: args === undefined ? {} : args })).catch((failure) => {
      throw typeof failure === "string" ? failure : failure && failure.message !== undefined ? failure.message : String(failure);
    });
  const listen = (event, callback) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = (payload) => callback(payload);
    listeners.get(event).add(entry);
    return () => listeners.get(event).delete(entry);
  };
  const dispatch = (message) => {
    for (const entry of [...(listeners.get(message.event) || [])]) {
      try {
        entry(message.payload);
      } catch (error) {
        console.error(error);
      }
    }
  };
  const trace = window.webkit.messageHandlers.corvantaTrace;
  if (trace) {
    document.addEventListener("securitypolicyviolation", (e) =>
      trace.postMessage(`${e.effectiveDirective} ${e.blockedURI || "inline"}`));
  }
  Object.defineProperty(window, "__corvanta", { value: Object.freeze({ invoke, listen }) });
  Object.defineProperty(window, "__corvantaDispatch", { value: dispatch });
})();
)js";
}

std::optional<CommandMessage> read_command_message(std::string_view text) {
  auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return std::nullopt;
  auto command = parsed.find("command");
  if (command == parsed.end() || !command->is_string()) return std::nullopt;
  auto args = parsed.find("args");
  return CommandMessage{command->get<std::string>(), args == parsed.end() ? nlohmann::json::object() : *args};
}

std::string event_script(std::string_view event, const nlohmann::json& payload) {
  const nlohmann::json message{{"event", std::string(event)}, {"payload", payload}};
  return "window.__corvantaDispatch && window.__corvantaDispatch(" +
         message.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace) + ");";
}

}  // namespace platform::webview
