#include "platform/tray/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace platform::tray {
namespace {

struct Item {
  std::string id;
  std::function<void(const std::string&)>* on_click;
};

void activated(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<Item*>(data);
  (*item->on_click)(item->id);
}

void forget(gpointer data, GClosure*) { delete static_cast<Item*>(data); }

// Where no status-notifier host runs, the indicator falls back to a status
// icon and looks for its icon folder in the default theme's search path; that
// lookup (libayatana-appindicator 0.5.92, status_icon_changes) only stops
// early on a match and otherwise reads past the end of the path list, up to
// the first non-null word beyond it. With the folder already listed it stops
// at the match and appends nothing.
void add_to_icon_search_path(const std::string& folder) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  gchar** paths = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &paths, &count);
  bool listed = false;
  for (gint i = 0; i < count && !listed; ++i) listed = folder == paths[i];
  g_strfreev(paths);
  if (!listed) gtk_icon_theme_append_search_path(theme, folder.c_str());
}

}  // namespace

std::optional<std::string> install(const TraySettings& settings, std::function<void(const std::string& id)> on_click) {
  if (!std::filesystem::is_regular_file(settings.icon_png)) return "The menu-bar icon image is missing";
  // Lives as long as the process, like the indicator that calls it.
  auto* handler = new std::function<void(const std::string&)>(std::move(on_click));

  GtkWidget* menu = gtk_menu_new();
  for (const MenuItem& entry : settings.items) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.title.c_str());
    g_signal_connect_data(item, "activate", G_CALLBACK(activated), new Item{entry.id, handler}, forget,
                          static_cast<GConnectFlags>(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);

  const std::string theme_path = settings.icon_png.parent_path().string();
  const std::string icon_name = settings.icon_png.stem().string();
  add_to_icon_search_path(theme_path);
  AppIndicator* indicator = app_indicator_new_with_path(settings.id.c_str(), icon_name.c_str(),
                                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS, theme_path.c_str());
  if (indicator == nullptr) return "The menu-bar icon could not be created";
  app_indicator_set_title(indicator, settings.title.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return std::nullopt;
}

}  // namespace platform::tray
