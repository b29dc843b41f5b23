/*
 * Joins the program to its GTK window. The constructor builds the window with callbacks that stay
 * idle until `connect` supplies the application, so `connect` has to come before the main loop
 * delivers page commands or window events. From then on commands go to `on_invoke` and events to
 * `on_window_event`, while the application calls back through the `Shell` methods. Showing and
 * hiding before `start` only sets a flag, which `start` then reads.
 */
#include "app/app/gtk_shell.h"

#include <gtk/gtk.h>

#include <fstream>

#include "app/app/application.h"
#include "app/app/handlers.h"
#include "app/app/invoke.h"
#include "app/app/services.h"
#include "platform/notifications/notifications.h"
#include "platform/webview/main_thread.h"
#include "platform/tray/tray.h"

namespace app {
namespace {

gboolean quit_loop(gpointer) {
  gtk_main_quit();
  // Removes the source after one run, so one request quits one loop.
  return G_SOURCE_REMOVE;
}

}  // namespace

platform::webview::WindowSettings main_window_settings(const Context& context, bool trace_page) {
  platform::webview::WindowSettings settings;
  settings.label = context.window_label;
  settings.title = context.window_title;
  settings.width = context.width;
  settings.height = context.height;
  settings.min_width = context.min_width;
  settings.min_height = context.min_height;
  settings.icon_png = context.icon_png;
  settings.files = context.page;
  settings.scheme = context.page_scheme;
  settings.start = context.page_start;
  settings.content_security_policy = context.content_security_policy;
  settings.grants = {context.grants_window, context.granted_shell_commands};
  settings.trace = trace_page;
  return settings;
}

// The window is made last because its callbacks capture `this`: the shell must not move and must
// outlive the window.
GtkShell::GtkShell(const Context& context, std::filesystem::path private_folder, bool trace_page)
    : tray_id_("corvanta"),
      tray_title_(context.product_name),
      icon_png_(context.icon_png),
      private_folder_(std::move(private_folder)) {
  auto settings = main_window_settings(context, trace_page);

  platform::webview::WindowHandlers handlers;
  // Each command gets one reply. `respond` holds its own copy of `reply`, which leaves the
  // original usable when `on_invoke` returns false, meaning that nothing has answered. Before
  // `connect`, every name is answered as not found.
  handlers.command = [this](std::string name, nlohmann::json args, platform::webview::Reply reply) {
    auto respond = [reply](Reply answer) {
      if (auto* failure = std::get_if<Failure>(&answer)) {
        reply.failure(failure->text);
      } else {
        reply.written(std::get<Value>(answer).json);
      }
    };
    if (app_ == nullptr || !on_invoke(*app_, name, args, respond)) reply.failure(not_found(name));
  };
  handlers.close_requested = [this] {
    if (app_ != nullptr) on_window_event(*app_, CloseRequested{});
  };
  handlers.files_dropped = [this](std::vector<std::string> paths) {
    if (app_ != nullptr) on_window_event(*app_, FilesDropped{{paths.begin(), paths.end()}});
  };
  handlers.real_time_refused = [this](std::string reason) {
    if (app_ != nullptr) {
      log_failure(*app_, "window", model::Error::invalid("WebKit's threads stay under the real-time policy", reason));
    }
  };
  window_ = std::make_unique<platform::webview::Window>(std::move(settings), std::move(handlers));
}

void GtkShell::start() {
  // Set before `start_hidden_` is read, while `hide` writes and reads the two flags the other way
  // round: when both run at once, at least one sees the other.
  started_ = true;
  if (!start_hidden_) window_->show();
}

// The last call before `start` decides: `hide` and then `show` leaves the flag false, and the
// window appears.
void GtkShell::show() {
  start_hidden_ = false;
  if (started_) window_->show();
}

void GtkShell::hide() {
  start_hidden_ = true;
  if (started_) window_->hide();
}

void GtkShell::notify(const std::string& title, const std::string& body) {
  platform::notifications::show(title, body);
}

void GtkShell::emit(std::string_view event, const nlohmann::json& payload) { window_->emit(event, payload); }

void GtkShell::exit(int code) {
  // Stored before the quit is queued, because the code is read once the loop has ended. With
  // several requests the last one stored counts.
  exit_code_ = code;
  // Any thread may ask, also while the loop is not running yet; GLib's own
  // invoke would then quit on the asking thread, where no loop runs.
  platform::webview::on_main_thread(quit_loop, nullptr, nullptr);
}

std::optional<std::string> GtkShell::add_tray_icon(const std::vector<MenuItem>& items,
                                                   std::function<void(const std::string& id)> on_click) {
  // The indicator host loads the icon from a file by name.
  const auto icon = private_folder_ / "icons" / "corvanta-tray.png";
  std::error_code error;
  // The error is not looked at here: without the folder the file cannot be opened, and the stream
  // check below reports that.
  std::filesystem::create_directories(icon.parent_path(), error);
  {
    std::ofstream out(icon, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(icon_png_.data()), static_cast<std::streamsize>(icon_png_.size()));
    if (!out) return "The menu-bar icon could not be written to " + icon.string();
  }
  platform::tray::TraySettings settings{tray_id_, tray_title_, icon, {}};
  for (const auto& item : items) settings.items.push_back({item.id, item.title});
  return platform::tray::install(settings, std::move(on_click));
}

}  // namespace app
