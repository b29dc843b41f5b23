#include "app/app/invoke.h"

#include "app/app/application.h"

namespace app {

bool on_invoke(Application& app, const std::string& name, const nlohmann::json& args, Responder respond) {
  const auto& handler = app.hooks().commands;
  return handler && handler(app, name, args, std::move(respond));
}

std::string not_found(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace app
