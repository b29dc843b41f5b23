#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace app {

class Application;

// The one reply to a command of the page: a value as compact JSON text, or
// a failure text the page's call is rejected with.
struct Value {
  explicit Value(std::string text) : json(std::make_shared<const std::string>(std::move(text))) {}
  explicit Value(std::shared_ptr<const std::string> text) : json(std::move(text)) {}
  const std::string& text() const { return *json; }

  // Shared, not copied: one answer of megabytes may serve many calls.
  std::shared_ptr<const std::string> json;
};
struct Failure {
  std::string text;
};
using Reply = std::variant<Value, Failure>;
// Delivers the reply to the page; may be called from any thread, once.
using Responder = std::function<void(Reply)>;

// The page's commands, plugged in by `main` (see `Hooks::commands`): runs
// the command of that exact name and answers through the responder; false,
// without answering, for a name that is not a command.
using CommandHandler =
    std::function<bool(Application& app, const std::string& name, const nlohmann::json& args, Responder respond)>;

// The shell's entry for every command message of the page that is not one of
// its own: hands it to the plugged-in handler. False, without answering, for
// a name the handler does not know, and for every name when none is plugged
// in; the shell then answers `not_found`.
bool on_invoke(Application& app, const std::string& name, const nlohmann::json& args, Responder respond);

// The shell's answer for a name that is not a command; it names the command
// as a JSON string.
std::string not_found(const std::string& name);

}  // namespace app
