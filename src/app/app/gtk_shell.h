#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "app/app/context.h"
#include "app/app/shell.h"
#include "platform/webview/window.h"

namespace app {

// The main window as the context describes it; the page's tests open the
// same window.
platform::webview::WindowSettings main_window_settings(const Context& context, bool trace_page);

class Application;

// The shell on a Linux desktop: a GTK window with a WebKit view of the
// embedded page, an indicator icon and libnotify notifications. Made on the
// main thread after gtk_init and kept for the life of the process.
class GtkShell final : public Shell {
 public:
  // `private_folder` is where the indicator's icon file is written.
  GtkShell(const Context& context, std::filesystem::path private_folder, bool trace_page);

  // Routes the page's commands and the window's events to `app`.
  void connect(Application& app) { app_ = &app; }
  // Shows the window unless it was hidden before; called as the loop starts.
  void start();
  int exit_code() const { return exit_code_.load(); }

  void show() override;
  void hide() override;
  void notify(const std::string& title, const std::string& body) override;
  void emit(std::string_view event, const nlohmann::json& payload) override;
  void exit(int code) override;
  std::optional<std::string> add_tray_icon(const std::vector<MenuItem>& items,
                                           std::function<void(const std::string& id)> on_click) override;

 private:
  std::string tray_id_;
  std::string tray_title_;
  std::vector<unsigned char> icon_png_;
  std::filesystem::path private_folder_;
  std::unique_ptr<platform::webview::Window> window_;
  Application* app_ = nullptr;
  std::atomic<bool> started_{false};
  std::atomic<bool> start_hidden_{false};
  std::atomic<int> exit_code_{0};
};

}  // namespace app
