#include "app/app/invoke.h"

#include <algorithm>

#include "app/app/application.h"
#include "app/app/command_table.h"

namespace app {

bool on_invoke(Application& app, const std::string& name, const nlohmann::json& args, Responder respond) {
  const auto table = command_table();
  const auto command = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
  if (command == table.end()) return false;
  if (command->runs == Runs::Inline) {
    respond(command->body(app, args));
  } else {
    app.runtime().spawn([&app, body = command->body, args, respond = std::move(respond)] { respond(body(app, args)); });
  }
  return true;
}

std::string not_found(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace app
