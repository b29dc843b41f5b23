#include "app/app/handlers.h"

#include <algorithm>
#include <cctype>

#include "app/app/application.h"
#include "app/app/services.h"
#include "config/identity.h"

namespace app {
namespace {

constexpr const char* close_hint_key = "close_hint_shown";

}  // namespace

const std::vector<MenuItem>& menu_items() {
  static const std::vector<MenuItem> items{{"open", "Open"}, {"settings", "Settings"}, {"quit", "Quit"}};
  return items;
}

void explain_close(Application& app) {
  const auto& store = app.state().store();
  auto shown = store.setting<bool>(close_hint_key);
  if (shown.ok() && shown->value_or(false)) return;
  notify(app, "Corvanta is still running", "Uploads and edits keep saving. Open Corvanta from the menu bar.");
  // A failed write only means the hint shows again at the next close.
  (void)store.set<bool>(close_hint_key, true);
}

void on_menu_event(Application& app, std::string_view id) {
  if (id == "open") {
    show(app);
  } else if (id == "settings") {
    show(app);
    emit_settings(app);
  } else if (id == "quit") {
    app.shell().exit(0);
  }
}

void on_window_event(Application& app, const WindowEvent& event) {
  if (std::holds_alternative<CloseRequested>(event)) {
    app.shell().hide();
    explain_close(app);
  } else if (const auto* drop = std::get_if<FilesDropped>(&event)) {
    app.state().add_dropped(drop->paths);
  }
}

void on_run_event(Application& app, RunEvent event) {
  if (event == RunEvent::Exit && app.hooks().at_exit) app.hooks().at_exit(app);
}

void on_second_instance(Application& app, const std::vector<std::string>& arguments, const std::string&) {
  // The program path comes first and is never a link.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (is_program_link(arguments[i])) on_open_url(app, arguments[i]);
  }
  show(app);
}

void on_open_url(Application& app, const std::string& link) {
  if (!app.hooks().sign_in_link) return;
  // The exchange waits on the network, and its link expires: it must not
  // queue behind commands that wait on the network too.
  if (app.runtime().spawn_apart([&app, link] { app.hooks().sign_in_link(app, link); })) return;
  // No thread could take the link: the sign-in ends here, as a failed one
  // does, rather than leaving the user waiting on it.
  const auto refused = model::Error::invalid("Start sign-in again", "no thread could be started for the sign-in");
  log_failure(app, "sign-in", refused);
  emit_sign_in_failed(app, refused.text());
}

bool is_program_link(std::string_view argument) {
  const std::string_view scheme = config::deep_link_scheme;
  if (argument.size() <= scheme.size() + 1 || argument[scheme.size()] != ':') return false;
  return std::equal(scheme.begin(), scheme.end(), argument.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace app
