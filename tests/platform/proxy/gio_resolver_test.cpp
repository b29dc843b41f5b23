#include "platform/proxy/resolver.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

// A desktop's proxy resolver as GIO loads one, put before all others: it
// never answers for "https://never.test/" until the lookup is cancelled, and
// answers anything else with two proxies.
struct ScriptedResolver {
  GObject parent;
};
struct ScriptedResolverClass {
  GObjectClass parent;
};

static void scripted_resolver_iface_init(GProxyResolverInterface* iface);
G_DEFINE_TYPE_WITH_CODE(ScriptedResolver, scripted_resolver, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_PROXY_RESOLVER, scripted_resolver_iface_init))

static void scripted_resolver_init(ScriptedResolver*) {}
static void scripted_resolver_class_init(ScriptedResolverClass*) {}

static gboolean scripted_is_supported(GProxyResolver*) { return TRUE; }

static gchar** scripted_lookup(GProxyResolver*, const gchar* uri, GCancellable* cancellable, GError** error) {
  if (g_str_equal(uri, "https://never.test/")) {
    while (!g_cancellable_is_cancelled(cancellable)) g_usleep(1000);
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CANCELLED, "cancelled");
    return nullptr;
  }
  gchar** answers = g_new0(gchar*, 3);
  answers[0] = g_strdup_printf("socks5://127.0.0.1:1080/%s", uri);
  answers[1] = g_strdup("direct://");
  return answers;
}

static void scripted_resolver_iface_init(GProxyResolverInterface* iface) {
  iface->is_supported = scripted_is_supported;
  iface->lookup = scripted_lookup;
}

namespace {

// GIO chooses its default resolver once, when it is first asked for it.
class ScriptedDesktop : public ::testing::Environment {
  void SetUp() override {
    ::setenv("GIO_USE_PROXY_RESOLVER", "scripted", 1);
    g_io_extension_point_register(G_PROXY_RESOLVER_EXTENSION_POINT_NAME);
    g_io_extension_point_implement(G_PROXY_RESOLVER_EXTENSION_POINT_NAME, scripted_resolver_get_type(), "scripted",
                                   1000);
  }
};
[[maybe_unused]] ::testing::Environment* const scripted_desktop =
    ::testing::AddGlobalTestEnvironment(new ScriptedDesktop);

TEST(GioResolverTest, PassesOnTheDesktopsAnswersInOrder) {
  auto answers = platform::proxy::desktop().lookup("https://workspace.test/");
  ASSERT_TRUE(answers);
  EXPECT_EQ(*answers,
            (std::vector<std::string>{"socks5://127.0.0.1:1080/https://workspace.test/", "direct://"}));
}

TEST(GioResolverTest, GivesUpALookupThatOutlastsItsBound) {
  auto outcome = std::make_shared<std::promise<std::optional<std::vector<std::string>>>>();
  auto done = outcome->get_future();
  // Waited for with a limit of its own, so that a lookup that is never
  // given up fails here rather than holding the run.
  std::thread([outcome] {
    outcome->set_value(platform::proxy::gio_resolver(std::chrono::milliseconds(100))->lookup("https://never.test/"));
  }).detach();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(done.get());
}

}  // namespace
