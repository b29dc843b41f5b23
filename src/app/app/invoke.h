#pragma once

#include <functional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace app {

class Application;

// The one reply to a command of the page: a JSON value, or a failure text
// the page's call is rejected with.
struct Failure {
  std::string text;
};
using Reply = std::variant<nlohmann::json, Failure>;
// Delivers the reply to the page; may be called from any thread, once.
using Responder = std::function<void(Reply)>;

// The command handler: runs a command of the table by its exact name (inline
// commands on the calling main thread, the others as tasks of the runtime)
// and answers through `respond`. False, without answering, for a name that is
// not a command; the shell then answers `not_found`.
bool on_invoke(Application& app, const std::string& name, const nlohmann::json& args, Responder respond);

// The shell's answer for a name that is not a command.
std::string not_found(const std::string& name);

}  // namespace app
