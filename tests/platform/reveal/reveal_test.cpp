/*
 * Checks that show_item() asks the desktop's file manager to show a file and returns before the
 * answer. The test registers its own file manager object, waits until it owns the name, makes the
 * request and then runs the main loop until the call arrives. Calls and name events are handled on
 * the test's own thread, so FileManager needs no lock.
 */
#include "platform/reveal/reveal.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs on a private session bus (see with-display.sh): the test itself owns
// the file manager's name and records the calls it receives.
namespace {

const char* const introspection = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

struct FileManager {
  std::vector<std::string> shown;
  std::string startup_id;
  bool called = false;
  bool named = false;
};

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer data) {
  auto* manager = static_cast<FileManager*>(data);
  if (std::string(method) == "ShowItems") {
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    // The iterator belongs to this function and is freed below, while "&s" borrows the startup id
    // from parameters, so it is copied into the struct.
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    const gchar* uri = nullptr;
    while (g_variant_iter_loop(uris, "&s", &uri)) manager->shown.emplace_back(uri);
    g_variant_iter_free(uris);
    manager->startup_id = startup;
    manager->called = true;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Takes a reference because the callbacks run by the loop change the flag. It gives up after 500
// pauses of 10 ms, about 5 seconds, and returns the flag as it then stands.
bool iterate_until(const bool& done) {
  for (int i = 0; i < 500 && !done; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (!done) g_usleep(10'000);
  }
  return done;
}

TEST(RevealTest, AsksTheFileManagerToShowTheFileWithoutWaitingForIt) {
  FileManager manager;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_NE(bus, nullptr) << (error ? error->message : "");
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
  GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
  guint object = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                                   &manager, nullptr, nullptr);
  ASSERT_NE(object, 0u);
  guint owner = g_bus_own_name_on_connection(
      bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FileManager*>(data)->named = true; }, nullptr,
      &manager, nullptr);
  // The name must be owned before the request is made, or there would be no file manager to
  // receive it.
  ASSERT_TRUE(iterate_until(manager.named));

  ASSERT_TRUE(platform::reveal::show_item("/home/ada/Tax 2025/Budget.xlsx").ok());
  EXPECT_FALSE(manager.called);  // the answer comes on the loop, not inside the call
  ASSERT_TRUE(iterate_until(manager.called));
  EXPECT_EQ(manager.shown, std::vector<std::string>{"file:///home/ada/Tax%202025/Budget.xlsx"});
  EXPECT_EQ(manager.startup_id, "");

  g_bus_unown_name(owner);
  // The registration holds the address of the local manager, so it is withdrawn before the test
  // returns.
  g_dbus_connection_unregister_object(bus, object);
  g_dbus_node_info_unref(node);
  g_object_unref(bus);
}

}  // namespace
