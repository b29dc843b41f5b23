/*
 * Shows one notification and checks the text a desktop's service would receive. FakeService owns
 * the notification name on the session bus from a thread with its own main loop, so it can answer
 * while the test's thread is busy inside show(). The constructor waits until the name is owned,
 * the Notify handler stores summary and body, and last() hands them to the test. The mutex guards
 * the two texts and the owned flag.
 */
#include "platform/notifications/notifications.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// GDBus checks incoming calls against this description, so a method or argument type left out here
// would be refused before call() sees it.
constexpr const char* interface_xml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

// A notification service on the session bus that keeps the summary and the
// body of what it is asked to show, as a desktop's would receive them.
class FakeService {
 public:
  FakeService() {
    // Started in the constructor's body, when the mutex, the condition and the other members
    // already exist, as serve() uses them at once.
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    // The wait ends after 60 seconds even if the name was never acquired, so the test has to ask
    // owned() before it goes on.
    changed_.wait_for(lock, std::chrono::seconds(60), [this] { return owned_; });
  }
  ~FakeService() {
    g_main_loop_quit(loop_);
    // The thread's callbacks use this object, so it must have ended before the members are
    // destroyed.
    thread_.join();
  }

  bool owned() {
    std::lock_guard lock(mutex_);
    return owned_;
  }
  std::pair<std::string, std::string> last() {
    std::lock_guard lock(mutex_);
    return {summary_, body_};
  }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers calls and name events to the context that is the thread's default at
    // registration. Without this they would go to the global context, which no loop runs in this
    // test.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
    static const GDBusInterfaceVTable vtable{&FakeService::call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a client that finds the name also
    // finds the object.
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_bus_own_name_on_connection(bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                 &FakeService::acquired, nullptr, this, nullptr);
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop_);
    g_main_context_unref(context);
  }

  static void acquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<FakeService*>(data);
    std::lock_guard lock(self->mutex_);
    self->owned_ = true;
    self->changed_.notify_all();
  }

  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeService*>(data);
    const std::string name = method;
    if (name == "GetCapabilities") {
      // "body-markup" announces that the body is read as markup. The closing nullptr is needed
      // because "^as" takes a null-terminated array.
      const gchar* capabilities[] = {"body", "body-markup", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
    } else if (name == "Notify") {
      const gchar* summary = nullptr;
      const gchar* body = nullptr;
      // Notify carries the summary and the body as its fourth and fifth arguments, hence 3 and 4.
      // "&s" only borrows the text from parameters, so it is copied before the handler returns.
      g_variant_get_child(parameters, 3, "&s", &summary);
      g_variant_get_child(parameters, 4, "&s", &body);
      {
        std::lock_guard lock(self->mutex_);
        self->summary_ = summary;
        self->body_ = body;
      }
      // Sent after the texts are stored, so a caller that waits for the reply finds them in
      // last().
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool owned_ = false;
  std::string summary_;
  std::string body_;
};

// The service reads the body as markup: the names in it reach the user
// as typed only when escaped.
TEST(NotificationsTest, TheBodyIsEscapedForMarkupAndTheSummaryIsNot) {
  FakeService service;
  ASSERT_TRUE(service.owned());
  platform::notifications::init("Corvanta");

  ASSERT_TRUE(platform::notifications::show("Smith & Jones <2024>.pdf was filed",
                                            "It couldn't be added to Q&A <draft> > final."));
  // In the body the ampersand and the angle brackets are escaped while the apostrophe stays as
  // typed; the summary keeps them all unchanged.
  EXPECT_EQ(service.last(), (std::pair<std::string, std::string>{
                                "Smith & Jones <2024>.pdf was filed",
                                "It couldn't be added to Q&amp;A &lt;draft&gt; &gt; final."}));
}

}  // namespace
