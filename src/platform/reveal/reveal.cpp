/*
 * Turns a path into two file URIs and carries them through a chain of GIO callbacks: show_item
 * asks for the session bus, connected sends the D-Bus call and shown reads its answer. An error in
 * either callback leads to open_folder. One heap-allocated Pending travels the chain, and
 * whichever step ends it deletes it.
 */
#include "platform/reveal/reveal.h"

#include <gio/gio.h>

#include <string>

#include "platform/opener/local_file.h"
#include "platform/opener/opener.h"

namespace platform::reveal {
namespace {

// What the asynchronous steps carry from one to the next.
struct Pending {
  std::string item_uri;
  std::string folder_uri;
};

void open_folder(Pending* pending) {
  // Nothing is left to report to: the command answered when it asked.
  (void)platform::opener::desktop().open(pending->folder_uri);
  delete pending;
}

void shown(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    delete pending;
    return;
  }
  g_error_free(error);
  open_folder(pending);
}

void connected(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (bus == nullptr) {
    g_error_free(error);
    open_folder(pending);
    return;
  }
  const gchar* items[] = {pending->item_uri.c_str(), nullptr};
  // The variant copies the strings, so `items` need not outlive this function. No answer within 10
  // seconds reaches `shown` as an error, which opens the folder.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, shown, pending);
  // The call in flight keeps its own reference to the connection.
  g_object_unref(bus);
}

}  // namespace

model::Status show_item(const std::filesystem::path& path) {
  auto item = platform::opener::file_uri(path);
  if (!item) return std::move(item).error();
  auto folder = platform::opener::file_uri(path.parent_path());
  if (!folder) return std::move(folder).error();
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, connected, new Pending{std::move(*item), std::move(*folder)});
  return {};
}

}  // namespace platform::reveal
