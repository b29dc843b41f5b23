#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::tray {

struct MenuItem {
  std::string id;
  std::string title;
};

struct TraySettings {
  std::string id;
  std::string title;  // the indicator has no tooltip; hosts show the title
  std::filesystem::path icon_png;  // a PNG file the indicator host can load
  std::vector<MenuItem> items;
};

// Puts the menu-bar (status notifier) icon with its menu in place for the
// life of the process; `on_click` gets the id of a clicked item on the main
// thread. Main thread only. Gives the failure text when it cannot.
std::optional<std::string> install(const TraySettings& settings, std::function<void(const std::string& id)> on_click);

}  // namespace platform::tray
