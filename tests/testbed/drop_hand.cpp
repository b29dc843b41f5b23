#include "testbed/drop_hand.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Last: X11's headers define macros that clash with the ones above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace testbed {
namespace {

struct Drop {
  std::string uri_list;
  int x = 0;
  int y = 0;
};

// The drop the test left, taken away; none when it left nothing readable.
std::optional<Drop> take_drop(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  const auto read = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  if (!read.is_object() || !read.contains("paths")) return std::nullopt;
  Drop drop{.uri_list = "", .x = read.value("x", 0), .y = read.value("y", 0)};
  for (const auto& path : read["paths"]) {
    gchar* uri = g_filename_to_uri(path.get<std::string>().c_str(), nullptr, nullptr);
    if (uri == nullptr) return std::nullopt;
    drop.uri_list += std::string(uri) + "\r\n";
    g_free(uri);
  }
  return drop;
}

void give_uri_list(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  const auto* uris = static_cast<const std::string*>(data);
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(uris->data()), static_cast<gint>(uris->size()));
}

void forget_uri_list(GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }

// The data of a drop as GTK hands it over. GtkSelectionData has no public
// constructor, so it is asked of a selection of this process's own, which
// GTK answers within the process.
GtkSelectionData* uri_list_selection(const std::string& uri_list) {
  GtkClipboard* board = gtk_clipboard_get(gdk_atom_intern_static_string("CORVANTA_TESTBED_DROP"));
  static GtkTargetEntry uri_list_target{const_cast<gchar*>("text/uri-list"), 0, 0};
  auto* held = new std::string(uri_list);
  if (!gtk_clipboard_set_with_data(board, &uri_list_target, 1, give_uri_list, forget_uri_list, held)) {
    delete held;
    return nullptr;
  }
  GtkSelectionData* selection = gtk_clipboard_wait_for_contents(board, gdk_atom_intern_static_string("text/uri-list"));
  gtk_clipboard_clear(board);
  return selection;
}

// The window that takes drops: the main window.
GtkWidget* drop_window() {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr && found == nullptr; item = item->next) {
    auto* widget = GTK_WIDGET(item->data);
    if (gtk_widget_get_visible(widget) && gtk_drag_dest_get_target_list(widget) != nullptr) found = widget;
  }
  g_list_free(toplevels);
  return found;
}

void deliver(const Drop& drop) {
  GtkWidget* window = drop_window();
  if (window == nullptr || !GTK_IS_BIN(window)) {
    std::fprintf(stderr, "corvanta-testbed: no window takes the drop\n");
    return;
  }
  // The page's CSS pixels are the view's own; GTK gives drag positions in
  // the window's.
  int x = drop.x;
  int y = drop.y;
  gtk_widget_translate_coordinates(gtk_bin_get_child(GTK_BIN(window)), window, drop.x, drop.y, &x, &y);
  GtkSelectionData* selection = uri_list_selection(drop.uri_list);
  if (selection == nullptr) {
    std::fprintf(stderr, "corvanta-testbed: the drop's data could not be made\n");
    return;
  }
  GdkDragContext* drag = GDK_DRAG_CONTEXT(g_object_new(GDK_TYPE_X11_DRAG_CONTEXT, nullptr));
  gboolean handled = FALSE;
  g_signal_emit_by_name(window, "drag-motion", drag, x, y, GDK_CURRENT_TIME, &handled);
  g_signal_emit_by_name(window, "drag-data-received", drag, x, y, selection, 0u, GDK_CURRENT_TIME);
  g_object_unref(drag);
  gtk_selection_data_free(selection);
}

gboolean on_drop_signal(gpointer data) {
  if (auto drop = take_drop(*static_cast<const std::filesystem::path*>(data))) deliver(*drop);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void drop_on_signal(std::filesystem::path file) {
  // Kept for the life of the process, as the signal's source is.
  g_unix_signal_add(SIGUSR2, on_drop_signal, new std::filesystem::path(std::move(file)));
}

}  // namespace testbed
