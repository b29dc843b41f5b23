// The program under GNOME's own proxy settings, as GIO's GNOME resolver reads
// them, kept in a settings file of this test run. Every transfer of the
// program goes through a proxy of the test's (tests/support/connect_proxy.h)
// that only ever reaches the loopback interface, or straight there. GNOME's
// resolver has a proxy auto-configuration script run by GLib's helper on the
// session bus of this run (dbus-run-session), which runs it through
// libproxy's script plugin.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "app/network/download.h"
#include "app/network/request.h"
#include "app/network/test_seam.h"
#include "app/updates/client.h"
#include "app/updates/feed_server.h"
#include "app/worker/fixture.h"
#include "support/closed_port.h"
#include "support/connect_proxy.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

namespace {

using model::QueueState;
using test_support::ConnectProxy;
using test_support::Reply;

constexpr const char* network_text = "The connection failed. Check your internet connection and retry";
constexpr const char* proxy_variables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                           "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// A GNOME desktop whose settings live in a keyfile under a config folder of
// this run. GIO chooses its resolver and settings store once, when first
// asked, so this is in place before any test runs; the settings themselves
// may change at any time.
class GnomeDesktop : public ::testing::Environment {
  void SetUp() override {
    config_ = std::make_unique<test_support::TempDir>();
    ::setenv("XDG_CONFIG_HOME", config_->path().c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    ::setenv("GIO_USE_PROXY_RESOLVER", "gnome", 1);
    for (const char* name : proxy_variables) ::unsetenv(name);
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(g_settings_schema_source_get_default(), "org.gnome.system.proxy", TRUE);
    ASSERT_NE(schema, nullptr) << "GNOME's proxy settings schema is missing (gsettings-desktop-schemas)";
    g_settings_schema_unref(schema);
    ASSERT_STREQ(G_OBJECT_TYPE_NAME(g_proxy_resolver_get_default()), "GProxyResolverGnome")
        << "GIO's GNOME proxy resolver is missing (glib-networking)";
  }
  void TearDown() override { config_.reset(); }

  std::unique_ptr<test_support::TempDir> config_;
};
[[maybe_unused]] ::testing::Environment* const gnome_desktop =
    ::testing::AddGlobalTestEnvironment(new GnomeDesktop);

// GNOME's proxy settings: `mode` ("none" or "manual"), one HTTP proxy on
// 127.0.0.1 for every address (GNOME hands its user and password on for
// https addresses too when no proxy of their own is set), no host exempt.
void set_gnome_proxy(const char* mode, int port, const std::string& user = "", const std::string& password = "") {
  GSettings* proxy = g_settings_new("org.gnome.system.proxy");
  GSettings* http = g_settings_get_child(proxy, "http");
  const gchar* no_hosts[] = {nullptr};
  g_settings_set_string(proxy, "mode", mode);
  g_settings_set_strv(proxy, "ignore-hosts", no_hosts);
  g_settings_set_string(http, "host", "127.0.0.1");
  g_settings_set_int(http, "port", port);
  g_settings_set_boolean(http, "use-authentication", !user.empty());
  g_settings_set_string(http, "authentication-user", user.c_str());
  g_settings_set_string(http, "authentication-password", password.c_str());
  g_settings_sync();
  g_object_unref(http);
  g_object_unref(proxy);
}

// GNOME's proxy settings in "auto" mode: the proxy auto-configuration
// script at `script` names the proxies of every address.
void set_gnome_autoconfig(const std::string& script) {
  GSettings* proxy = g_settings_new("org.gnome.system.proxy");
  const gchar* no_hosts[] = {nullptr};
  g_settings_set_string(proxy, "mode", "auto");
  g_settings_set_strv(proxy, "ignore-hosts", no_hosts);
  g_settings_set_string(proxy, "autoconfig-url", script.c_str());
  g_settings_sync();
  g_object_unref(proxy);
}

// Proxy auto-configuration scripts over plain HTTP on 127.0.0.1, each at a
// path of its own, all given before the server starts.
class ScriptServer {
 public:
  explicit ScriptServer(const std::vector<std::pair<std::string, std::string>>& scripts) {
    for (const auto& [path, script] : scripts) {
      server_.Get(path, [body = script](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/x-ns-proxy-autoconfig");
      });
    }
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ScriptServer() {
    // Stopping before the accept loop runs would leave it running for good.
    while (!server_.is_running()) std::this_thread::yield();
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class GnomeProxySettings : public worker_test::WorkerTest {
 protected:
  std::string workspace_tunnel() const { return "workspace.test:" + std::to_string(fake_.port()); }

  model::Result<std::string> call() { return network::call(account_, network::Method::Get, "/clients"); }

  ConnectProxy proxy_;
};

TEST_F(GnomeProxySettings, EveryTransferGoesThroughTheDesktopsProxy) {
  set_gnome_proxy("manual", proxy_.port(), "ana", "s3cret:pw");
  start_answers({.url = fake_.storage_url("/whole?sig=x")});
  complete_answers(worker_test::session_uuid);
  model::QueueItem item = queue(1000);
  fake_.on("GET", "/objects/Budget.xlsx", Reply{.body = "cells", .content_type = "application/octet-stream"});
  updates_test::FeedServer feed;

  make_worker().pass();
  EXPECT_EQ(stored(item).state, QueueState::Completed) << stored(item).error.value_or("");
  EXPECT_EQ(received("PUT", "/whole").size(), 1u);
  auto downloaded = network::download(fake_.storage_url("/objects/Budget.xlsx?sig=x"), dir_.path() / "Budget.xlsx",
                                      account_, 1024);
  EXPECT_TRUE(downloaded.ok()) << downloaded.error().debug();
  auto config = updates::Config::built_in();
  config.feed = feed.url(updates_test::manifest_path);
  config.schemes = updates::Schemes::http_and_https;
  auto checked = updates::updater(config).value().check();
  EXPECT_TRUE(checked.ok()) << checked.error().debug();
  EXPECT_EQ(feed.manifest_requests(), 1);

  const std::string storage_tunnel = test_support::FakeWorkspace::storage_host() + ":" + std::to_string(fake_.port());
  const std::string feed_tunnel = "127.0.0.1:" + std::to_string(url::parse(feed.url("/"))->port.value());
  EXPECT_EQ(proxy_.targets(), (std::vector<std::string>{workspace_tunnel(), storage_tunnel, workspace_tunnel(),
                                                        storage_tunnel, feed_tunnel}));
  for (const auto& tunnel : proxy_.tunnels()) EXPECT_EQ(tunnel.authorization, test_support::basic_authorization("ana:s3cret:pw")) << tunnel.target;
}

TEST_F(GnomeProxySettings, CertificatesAreStillCheckedEndToEnd) {
  set_gnome_proxy("manual", proxy_.port());
  test_support::TempDir other;
  const auto other_ca = other.path() / "ca.pem";
  std::ofstream(other_ca) << test_support::TestCertificates::make({"workspace.test"}).ca_pem();
  auto overrides = network::testing::overrides();
  overrides->ca_file = other_ca.string();
  network::testing::set_overrides(overrides);

  auto answer = call();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text(), network_text);
  EXPECT_EQ(proxy_.targets(), std::vector<std::string>{workspace_tunnel()});
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(GnomeProxySettings, WithoutADesktopProxyTheEnvironmentsApplies) {
  ConnectProxy desktops;
  set_gnome_proxy("none", desktops.port());
  fake_.on("GET", "/api/v1/clients", Reply{.body = "{}"});
  ::setenv("https_proxy", proxy_.url().c_str(), 1);
  auto answer = call();
  EXPECT_TRUE(answer.ok()) << answer.error().debug();
  EXPECT_EQ(proxy_.targets(), std::vector<std::string>{workspace_tunnel()});
  EXPECT_TRUE(desktops.targets().empty());

  // curl repeats an address it cannot use whole, the user and password too.
  ::setenv("https_proxy", "ftp://ana:s3cret@127.0.0.1:9", 1);
  answer = call();
  ::unsetenv("https_proxy");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text(), network_text);
  for (const auto& cause : answer.error().causes()) {
    EXPECT_EQ(cause.find("s3cret"), std::string::npos) << cause;
    EXPECT_EQ(cause.find("ana"), std::string::npos) << cause;
  }
}

TEST_F(GnomeProxySettings, ARefusingProxyIsAConnectionFailureAndTheItemWaitsForTheNextTry) {
  set_gnome_proxy("manual", proxy_.port(), "ana", "s3cret");
  proxy_.refuse(true);
  start_answers({.parts = {}});
  complete_answers(worker_test::session_uuid);
  model::QueueItem item = queue(10);

  auto answer = call();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text(), network_text);
  EXPECT_EQ(answer.error().debug().find("s3cret"), std::string::npos) << answer.error().debug();

  worker::Worker worker = make_worker();
  worker.pass();
  model::QueueItem waiting = stored(item);
  EXPECT_EQ(waiting.state, QueueState::Queued);
  EXPECT_EQ(waiting.error, network_text);
  EXPECT_EQ(waiting.attempts, 1u);
  EXPECT_TRUE(std::filesystem::exists(item.spool));
  EXPECT_TRUE(fake_.requests().empty());

  proxy_.refuse(false);
  now_ = waiting.retry_at;
  worker.pass();
  EXPECT_EQ(stored(item).state, QueueState::Completed) << stored(item).error.value_or("");
}

TEST_F(GnomeProxySettings, AScriptsAnswersAreTriedInOrder) {
  const std::string closed = "PROXY 127.0.0.1:" + std::to_string(test_support::closed_port());
  const std::string local = "PROXY 127.0.0.1:" + std::to_string(proxy_.port());
  struct Case {
    const char* what;
    std::string path;
    std::string answer;
    bool through_the_proxy;
  };
  // A path per script: the helper may keep a script by its address.
  const std::vector<Case> cases = {
      {"a proxy that cannot be reached, then direct", "/direct.pac", closed + "; DIRECT", false},
      {"a proxy that cannot be reached, then one that can", "/proxy.pac", closed + "; " + local, true},
  };
  std::vector<std::pair<std::string, std::string>> scripts;
  for (const auto& c : cases) {
    scripts.emplace_back(c.path, "function FindProxyForURL(url, host) { return \"" + c.answer + "\"; }");
  }
  ScriptServer server(scripts);
  fake_.on("GET", "/api/v1/clients", Reply{.body = "{}"});
  updates_test::FeedServer feed;
  auto config = updates::Config::built_in();
  config.feed = feed.url(updates_test::manifest_path);
  config.schemes = updates::Schemes::http_and_https;
  const std::string feed_tunnel = "127.0.0.1:" + std::to_string(url::parse(feed.url("/"))->port.value());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_gnome_autoconfig(server.url(c.path));
    std::size_t calls = received("GET", "/api/v1/clients").size();
    std::size_t tunnels = proxy_.targets().size();

    auto answer = call();
    EXPECT_TRUE(answer.ok()) << answer.error().debug();
    EXPECT_EQ(received("GET", "/api/v1/clients").size(), calls + 1);
    auto checked = updates::updater(config).value().check();
    EXPECT_TRUE(checked.ok()) << checked.error().debug();

    auto targets = proxy_.targets();
    targets.erase(targets.begin(), targets.begin() + static_cast<std::ptrdiff_t>(tunnels));
    const std::vector<std::string> through{workspace_tunnel(), feed_tunnel};
    EXPECT_EQ(targets, c.through_the_proxy ? through : std::vector<std::string>());
  }
  EXPECT_EQ(feed.manifest_requests(), 2);
}

}  // namespace
