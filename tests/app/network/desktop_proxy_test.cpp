#include "app/network/desktop_proxy.h"

#include <gtest/gtest.h>

#include "app/network/client.h"
#include "platform/proxy/resolver.h"
#include "support/closed_port.h"
#include "support/connect_proxy.h"
#include "support/fake_workspace.h"

namespace {

using network::CurlProxy;
using network::direct;
using network::Route;
using test_support::ConnectProxy;
using test_support::FakeWorkspace;
using test_support::Reply;
using Answers = std::vector<std::string>;

TEST(DesktopProxyTest, TurnsTheAnswersIntoTheRoutesCurlCanTakeInOrder) {
  struct Case {
    Answers answers;
    std::vector<Route> routes;
  };
  const CurlProxy first{"http://proxy.example:1", "proxy.example", "", ""};
  const CurlProxy second{"socks5h://10.0.0.1:1080", "10.0.0.1", "", ""};
  const std::vector<Case> cases = {
      {{"http://proxy.example:3128"}, {CurlProxy{"http://proxy.example:3128", "proxy.example", "", ""}}},
      {{"https://proxy.example"}, {CurlProxy{"https://proxy.example:443", "proxy.example", "", ""}}},
      {{"http://[::1]"}, {CurlProxy{"http://[::1]:80", "[::1]", "", ""}}},
      // GIO leaves the destination's name to a SOCKS5 or SOCKS4a proxy and
      // looks it up itself for SOCKS4.
      {{"socks5://10.0.0.1:1080"}, {second}},
      {{"socks://10.0.0.1"}, {second}},
      {{"socks4a://10.0.0.1:9"}, {CurlProxy{"socks4a://10.0.0.1:9", "10.0.0.1", "", ""}}},
      {{"socks4://10.0.0.1:9"}, {CurlProxy{"socks4://10.0.0.1:9", "10.0.0.1", "", ""}}},
      // The user and password go apart from the address, decoded.
      {{"http://an%40a:p%3Ass%20w@proxy.example:8080"},
       {CurlProxy{"http://proxy.example:8080", "proxy.example", "an@a", "p:ss w"}}},
      {{"ftp://proxy.example:21", "not an address", "http://proxy.example:1"}, {first}},
      {{"http://proxy.example:1", "socks5://10.0.0.1:1080"}, {first, second}},
      // Nothing after a direct connection is tried.
      {{"http://proxy.example:1", "direct://", "socks5://10.0.0.1:1080"}, {first, direct}},
      {{"direct://"}, {direct}},
      {{"direct://", "http://proxy.example:1"}, {direct}},
      {{"ftp://proxy.example:21"}, {direct}},
      {{}, {direct}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(network::curl_routes(c.answers), c.routes) << ::testing::PrintToString(c.answers);
  }
}

// Answers every lookup as set and keeps what it was asked.
struct ScriptedDesktop : platform::proxy::Resolver {
  std::optional<Answers> answers;
  std::vector<std::string> asked;

  std::optional<Answers> lookup(const std::string& uri) override {
    asked.push_back(uri);
    return answers;
  }
};

class ThroughTheDesktop : public ::testing::Test {
 protected:
  ThroughTheDesktop() {
    auto overrides = network::testing::overrides();
    overrides->proxy_resolver = &desktop_;
    network::testing::set_overrides(overrides);
    fake_.on("GET", "/api/v1/x", Reply{.body = "{}"});
  }

  model::Result<network::Response> get(const std::string& path_and_query) {
    auto client = network::client();
    if (!client) return std::move(client).error();
    if (auto targeted = client->target(*url::parse(fake_.origin() + path_and_query)); !targeted) {
      return std::move(targeted).error();
    }
    return client->send(network::Method::Get, {});
  }

  ScriptedDesktop desktop_;  // outlives the overrides, which go with the fake
  FakeWorkspace fake_;
  ConnectProxy proxy_;
};

TEST_F(ThroughTheDesktop, EachCallGoesWhereTheDesktopSays) {
  const std::string local = "127.0.0.1:" + std::to_string(proxy_.port());
  const std::string tunnel = "workspace.test:" + std::to_string(fake_.port());
  enum class Fault {
    none,
    refused,    // the proxy answers every tunnel 403
    cut,        // the workspace closes the connection in the middle of its answer
    cleartext,  // the tunnel ends at a server without TLS
  };
  struct Case {
    const char* what;
    std::optional<Answers> answers;
    std::vector<std::string> tunnels;
    std::optional<std::string> authorization;
    Fault fault = Fault::none;
  };
  const std::string closed = "http://127.0.0.1:" + std::to_string(test_support::closed_port());
  const std::vector<Case> cases = {
      {"no proxy", Answers{"direct://"}, {}, std::nullopt},
      {"the lookup failed", std::nullopt, {}, std::nullopt},
      {"the first usable proxy", Answers{"ftp://" + local, "http://" + local}, {tunnel}, std::nullopt},
      {"a proxy with a user", Answers{"http://an%40a:p%3Ass@" + local}, {tunnel},
       test_support::basic_authorization("an@a:p:ss")},
      // A test never leaves the loopback interface, whatever the desktop it
      // runs on names.
      {"a proxy elsewhere, in a test", Answers{"http://192.0.2.1:3128"}, {}, std::nullopt},
      // A proxy that cannot be reached gives way to the next answer.
      {"a closed port, then direct", Answers{closed, "direct://"}, {}, std::nullopt},
      {"a closed port, then the proxy", Answers{closed, "http://" + local}, {tunnel}, std::nullopt},
      {"a refusing proxy, then direct", Answers{"http://" + local, "direct://"}, {tunnel}, std::nullopt,
       Fault::refused},
      // Past the proxy, a failure is the call's own: the workspace may have
      // acted on the request, and the next way leads to the same workspace.
      {"a cut answer through the proxy, then direct", Answers{"http://" + local, "direct://"}, {tunnel},
       std::nullopt, Fault::cut},
      {"no TLS behind the proxy, then direct", Answers{"http://" + local, "direct://"}, {tunnel}, std::nullopt,
       Fault::cleartext},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    desktop_.answers = c.answers;
    desktop_.asked.clear();
    proxy_.refuse(c.fault == Fault::refused);
    proxy_.cleartext(c.fault == Fault::cleartext);
    fake_.on("GET", "/api/v1/x", c.fault == Fault::cut ? Reply{.drop = true} : Reply{.body = "{}"});
    const std::size_t delivered = fake_.requests().size();
    auto answer = get("/api/v1/x?signature=abc");
    if (c.fault == Fault::cut || c.fault == Fault::cleartext) {
      EXPECT_FALSE(answer.ok());
    } else {
      ASSERT_TRUE(answer.ok()) << answer.error().debug();
      EXPECT_EQ(answer->status, 200);
    }
    // However many ways were tried, the request reached the workspace once
    // at most.
    EXPECT_EQ(fake_.requests().size() - delivered, c.fault == Fault::cleartext ? 0u : 1u);
    // Only where the call goes is asked about, never its path or query.
    EXPECT_EQ(desktop_.asked, std::vector<std::string>{fake_.origin() + "/"});
    auto tunnels = proxy_.tunnels();
    std::vector<std::string> targets;
    for (std::size_t i = seen; i < tunnels.size(); ++i) targets.push_back(tunnels[i].target);
    EXPECT_EQ(targets, c.tunnels);
    if (!c.tunnels.empty()) {
      EXPECT_EQ(tunnels.back().authorization, c.authorization);
    }
    seen = tunnels.size();
  }
}

}  // namespace
