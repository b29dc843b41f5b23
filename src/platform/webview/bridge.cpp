/*
 * Carries commands from the page to the program and events back. The injected script posts each
 * call as JSON text, which read_command_message turns into a name and arguments. The reply reaches
 * the script as JSON text, or as a number it exchanges for the text at /reply/<number>. Events go
 * the other way: event_script writes a call to the dispatcher that the injected script has put on
 * the window.
 */
#include "platform/webview/bridge.h"

#include "model/bounded_json.h"

namespace platform::webview {

// Wrapped in one function call, so that the page sees only the two window properties, and
// defineProperty leaves those read-only. The handler names are written out in the text, so they
// must be changed together with message_handler and trace_handler.
std::string_view bridge_script() {
  return R"js((() => {
  const handler = window.webkit.messageHandlers.corvanta;
  const listeners = new Map();
  // A long answer waits in the program under a number, to be fetched from
  // the page's own origin in pieces.
  const fetched = (number) =>
    fetch(`/reply/${number}`)
      .then((response) => (response.ok ? response.text() : Promise.reject()))
      .catch(() => {
        throw "The command ended without an answer";
      });
  const invoke = (command, args) =>
    handler.postMessage(JSON.stringify({ command, args: args === undefined ? {} : args })).then(
      (reply) => (typeof reply === "number" ? fetched(reply) : reply),
      (failure) => {
        throw typeof failure === "string" ? failure : failure && failure.message !== undefined ? failure.message : String(failure);
      }).then((text) => JSON.parse(text));
  // Subscribing and the window's own services are shell commands, checked
  // against the page's grants like any other.
  const listen = (event, callback) =>
    invoke("shell:event.listen", { event }).then(() => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      const entry = (payload) => callback(payload);
      listeners.get(event).add(entry);
      return () => {
        if (listeners.get(event).delete(entry)) invoke("shell:event.unlisten", { event }).catch(() => {});
      };
    });
  const emit = (event, payload) => invoke("shell:event.emit", { event, payload });
  const emitTo = (target, event, payload) => invoke("shell:event.emit_to", { target, event, payload });
  const scaleFactor = () => invoke("shell:window.scale_factor", {});
  // A press on an element marked data-window-drag (and not on a control in
  // it) moves the window, as a title bar would.
  document.addEventListener("mousedown", (e) => {
    const target = e.target instanceof Element ? e.target : null;
    if (e.button !== 0 || !target || !target.closest("[data-window-drag]")) return;
    if (target.closest("button, a, input, textarea, select, label, [role=button]")) return;
    invoke("shell:window.start_dragging", {}).catch(() => {});
  });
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
  Object.defineProperty(window, "__corvanta", { value: Object.freeze({ invoke, listen, emit, emitTo, scaleFactor }) });
  Object.defineProperty(window, "__corvantaDispatch", { value: dispatch });
})();
)js";
}

std::optional<CommandMessage> read_command_message(std::string_view text) {
  // The page is not trusted to keep its messages shallow: the arguments are
  // copied and walked recursively, so a deep one would exhaust the stack.
  // A wide one costs what its length does: the read is linear.
  auto read = model::parse_nlohmann_bounded(text);
  // An array or a bare number is sound JSON too, but has no members to carry a command.
  if (read.refused || !read.value.is_object()) return std::nullopt;
  nlohmann::json& parsed = read.value;
  auto command = parsed.find("command");
  if (command == parsed.end() || !command->is_string()) return std::nullopt;
  auto args = parsed.find("args");
  // Missing arguments become an empty object, but arguments of another type, such as a list, pass
  // through as they are, so whoever reads them checks the type first.
  return CommandMessage{command->get<std::string>(),
                        args == parsed.end() ? nlohmann::json::object() : std::move(*args)};
}

std::string event_script(std::string_view event, const nlohmann::json& payload) {
  // Each inner list is a pair that starts with a string, which makes the library build an object
  // here and not an array.
  const nlohmann::json message{{"event", std::string(event)}, {"payload", payload}};
  // The test in front makes the script do nothing in a page where the bridge has not run. Bytes
  // that are not UTF-8 are replaced, where the default would throw.
  return "window.__corvantaDispatch && window.__corvantaDispatch(" +
         message.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace) + ");";
}

}  // namespace platform::webview
