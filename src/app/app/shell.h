#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace app {

struct MenuItem {
  std::string id;
  std::string title;
};

// The desktop around the program: the main window with its page, the
// menu-bar icon, notifications and the event loop. The program runs with the
// GTK shell; tests give a fake one.
class Shell {
 public:
  virtual ~Shell() = default;

  // These may be called from any thread.
  // Shows the main window, un-minimises it and gives it the focus.
  virtual void show() = 0;
  virtual void hide() = 0;
  // One desktop notification; a failure is swallowed.
  virtual void notify(const std::string& title, const std::string& body) = 0;
  // Sends an event to the page; a failure is swallowed.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
  // Asks the event loop to end; the process then exits with `code`.
  virtual void exit(int code) = 0;

  // Main thread, during set-up: the menu-bar icon with its menu; clicks
  // reach `on_click` on the main thread. Gives the failure text when it cannot.
  virtual std::optional<std::string> add_tray_icon(const std::vector<MenuItem>& items,
                                                   std::function<void(const std::string& id)> on_click) = 0;
};

}  // namespace app
