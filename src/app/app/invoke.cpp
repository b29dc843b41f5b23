#include "app/app/invoke.h"

#include "app/app/application.h"

namespace app {

bool on_invoke(Application& app, const std::string& name, const nlohmann::json& args, Responder respond) {
  const auto& handler = app.hooks().commands;
  return handler && handler(app, name, args, std::move(respond));
}

std::string not_found(const std::string& name) {
  // The name is the page's own text: quoted and escaped whole, so that a
  // NUL in it cannot cut the answer short.
  return "Command " + nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         " not found";
}

}  // namespace app
