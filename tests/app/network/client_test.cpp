#include "app/network/client.h"

#include <gtest/gtest.h>

#include "support/fake_workspace.h"

namespace {

using test_support::FakeWorkspace;
using test_support::Reply;

url::Url address(const std::string& text) {
  auto parsed = url::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(url::Url{});
}

model::Result<network::Response> send(const std::string& text, network::Method method,
                                      const std::vector<std::string>& headers = {},
                                      const std::optional<std::string>& body = std::nullopt) {
  auto client = network::client();
  if (!client) return std::move(client).error();
  if (auto targeted = client->target(address(text)); !targeted) return std::move(targeted).error();
  return client->send(method, headers, body);
}

TEST(ClientTest, SendsTheProgramsUserAgentMethodAndBody) {
  FakeWorkspace fake;
  fake.on("PATCH", "/x", Reply{.status = 201, .body = "made", .headers = {{"X-Answer", " yes "}}});
  auto response = send(fake.origin() + "/x", network::Method::Patch, {"Content-Type: text/plain"}, "abc");
  ASSERT_TRUE(response.ok()) << response.error().debug();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, "made");
  EXPECT_EQ(response->header("x-answer"), "yes");

  auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PATCH");
  EXPECT_EQ(requests[0].host, "workspace.test");
  EXPECT_EQ(requests[0].header("user-agent"), "CorvantaDesktop/0.1.11 (linux)");
  EXPECT_EQ(requests[0].header("content-type"), "text/plain");
  EXPECT_EQ(requests[0].body, "abc");
  EXPECT_FALSE(requests[0].header("expect"));
}

TEST(ClientTest, PostWithoutBodySendsAnEmptyUntypedOne) {
  FakeWorkspace fake;
  fake.on("POST", "/x", Reply{.status = 204});
  auto response = send(fake.origin() + "/x", network::Method::Post);
  ASSERT_TRUE(response.ok()) << response.error().debug();
  EXPECT_EQ(response->status, 204);
  auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("content-length"), "0");
  EXPECT_FALSE(requests[0].header("content-type"));
}

TEST(ClientTest, NeverFollowsARedirect) {
  FakeWorkspace fake;
  fake.on("GET", "/old", Reply{.status = 302, .headers = {{"Location", fake.origin() + "/new"}}});
  fake.on("GET", "/new", Reply{.status = 200, .body = "{}"});
  auto response = send(fake.origin() + "/old", network::Method::Get);
  ASSERT_TRUE(response.ok()) << response.error().debug();
  EXPECT_EQ(response->status, 302);
  EXPECT_EQ(fake.requests().size(), 1u);
}

TEST(ClientTest, ADroppedConnectionIsANetworkError) {
  FakeWorkspace fake;
  fake.on("GET", "/x", Reply{.status = 200, .body = "{\"data\":1}", .drop = true});
  auto response = send(fake.origin() + "/x", network::Method::Get);
  ASSERT_FALSE(response.ok());
  EXPECT_TRUE(response.error().is(model::Error::Kind::Network));
  ASSERT_FALSE(response.error().causes().empty());
}

TEST(ClientTest, AnAnswerIsCollectedUpToTheLimitAndNoFurther) {
  FakeWorkspace fake;
  const std::string start = R"({"data":[]})";
  struct Case {
    const char* name;
    Reply reply;
    bool fits;
  };
  const Case cases[] = {
      {"at the limit", Reply{.body = start, .padding = network::answer_limit - start.size()}, true},
      {"past it", Reply{.body = start, .padding = network::answer_limit - start.size() + 1}, false},
      {"past it in chunks", Reply{.body = start, .padding = network::answer_limit, .chunked = true}, false},
  };
  for (const auto& c : cases) {
    fake.on("GET", "/x", c.reply);
    auto response = send(fake.origin() + "/x", network::Method::Get);
    if (c.fits) {
      ASSERT_TRUE(response.ok()) << c.name << ": " << response.error().debug();
      EXPECT_EQ(response->body.size(), network::answer_limit) << c.name;
      continue;
    }
    ASSERT_FALSE(response.ok()) << c.name;
    EXPECT_TRUE(response.error().is(model::Error::Kind::Network)) << c.name;
    ASSERT_FALSE(response.error().causes().empty()) << c.name;
    EXPECT_EQ(response.error().causes().front(), "the answer is larger than the limit of 16 MiB") << c.name;
  }

  // A refusal's status counts, however long its body.
  fake.on("GET", "/x", Reply{.status = 500, .body = start, .padding = 2 * network::answer_limit});
  auto refused = send(fake.origin() + "/x", network::Method::Get);
  ASSERT_TRUE(refused.ok()) << refused.error().debug();
  EXPECT_EQ(refused->status, 500);
  EXPECT_TRUE(refused->body.empty());
}

TEST(ClientTest, HandsOnTheCheckedSerialisationNotTheTypedText) {
  FakeWorkspace fake;
  fake.on("GET", "/a/c", Reply{.status = 200});
  auto response = send(fake.storage_url("/a/./b/../c?q=a b&s=%2F"), network::Method::Get);
  ASSERT_TRUE(response.ok()) << response.error().debug();
  auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].host, FakeWorkspace::storage_host());
  EXPECT_EQ(requests[0].path, "/a/c");
  EXPECT_EQ(requests[0].query, "q=a%20b&s=%2F");
}

TEST(ClientTest, RefusesAddressesItMustNotFetch) {
  FakeWorkspace fake;
  const std::string refused[] = {
      "https://elsewhere.test/",                                // not the fake: never looked up
      "https://workspace.test/",                                // the fake's host on another port
      "http://workspace.test:" + std::to_string(fake.port()) + "/",  // not https
      "https://user@workspace.test:" + std::to_string(fake.port()) + "/",
  };
  for (const auto& text : refused) {
    auto client = network::client();
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE(client->target(address(fake.origin() + "/")).ok());
    auto targeted = client->target(address(text));
    ASSERT_FALSE(targeted.ok()) << text;
    EXPECT_TRUE(targeted.error().is(model::Error::Kind::Network)) << text;
    // The earlier target is gone too.
    EXPECT_FALSE(client->perform().ok()) << text;
  }
  EXPECT_TRUE(fake.requests().empty());
}

TEST(ClientTest, RefusesHeaderLinesWithLineBreaks) {
  FakeWorkspace fake;
  auto response = send(fake.origin() + "/x", network::Method::Get, {"Authorization: Bearer a\r\nX-Injected: 1"});
  ASSERT_FALSE(response.ok());
  EXPECT_TRUE(response.error().is(model::Error::Kind::Network));
  EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
