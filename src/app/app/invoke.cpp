#include "app/app/invoke.h"

#include <algorithm>

#include "app/app/application.h"
#include "app/app/command_table.h"

namespace app {
namespace {

constexpr const char* unexpected_failure = "This request could not be completed. Try again.";

}  // namespace

bool on_invoke(Application& app, const std::string& name, const nlohmann::json& args, Responder respond) {
  const auto table = command_table();
  const auto command = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
  if (command == table.end()) return false;
  if (command->runs == Runs::Inline) {
    respond(run_body(*command, app, args));
  } else {
    app.runtime().spawn([&app, command = *command, args, respond = std::move(respond)] {
      respond(run_body(command, app, args));
    });
  }
  return true;
}

Reply run_body(const Command& command, Application& app, const nlohmann::json& args) {
  try {
    return command.body(app, args);
  } catch (...) {
    return Failure{unexpected_failure};
  }
}

std::string not_found(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace app
