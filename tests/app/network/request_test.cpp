#include "app/network/request.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/network/credential.h"
#include "support/fake_workspace.h"

namespace {

using model::Error;
using test_support::FakeWorkspace;
using test_support::Reply;

const char* const connection_text = "The connection failed. Check your internet connection and retry";

class RequestTest : public ::testing::Test {
 protected:
  RequestTest() {
    account_.origin = fake_.origin();
    account_.user_uuid = "8d3f7a52-5c61-4c4e-9f0a-1b2c3d4e5f60";
    account_.tenant_id = "tenant-1";
    account_.name = "Ada";
    account_.workspace_name = "Acme";
    EXPECT_TRUE(fake_.keychain().write({"com.corvanta.desktop", account_.id()}, "tok-123").ok());
  }

  model::Result<nlohmann::json> get(const std::string& path) {
    return network::request<nlohmann::json>(account_, network::Method::Get, path);
  }

  FakeWorkspace fake_;
  model::Account account_;
};

TEST_F(RequestTest, SendsTheBearerTokenAndJsonHeadersUnderTheApiRoot) {
  fake_.on("POST", "/api/v1/clients/c1/uploads", Reply{.status = 201, .body = R"({"data":{"uuid":"u1"}})"});
  auto answer = network::request<nlohmann::json>(account_, network::Method::Post, "/clients/c1/uploads?x=%2F",
                                                 nlohmann::json{{"b", 1}, {"a", "é"}});
  ASSERT_TRUE(answer.ok()) << answer.error().debug();
  EXPECT_EQ((*answer)["data"]["uuid"], "u1");

  auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& sent = requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.host, "workspace.test");
  EXPECT_EQ(sent.path, "/api/v1/clients/c1/uploads");
  EXPECT_EQ(sent.query, "x=%2F");
  EXPECT_EQ(sent.header("authorization"), "Bearer tok-123");
  EXPECT_EQ(sent.header_count("authorization"), 1u);
  EXPECT_EQ(sent.header("accept"), "application/json");
  EXPECT_EQ(sent.header_count("accept"), 1u);
  EXPECT_EQ(sent.header("content-type"), "application/json");
  EXPECT_EQ(sent.header("user-agent"), "CorvantaDesktop/0.1.11 (linux)");
  EXPECT_EQ(sent.body, "{\"a\":\"é\",\"b\":1}");
}

TEST_F(RequestTest, WithoutBodyNoContentTypeIsSent) {
  fake_.on("DELETE", "/api/v1/uploads/u1", Reply{.body = "{}"});
  auto answer = network::request<nlohmann::json>(account_, network::Method::Delete, "/uploads/u1");
  ASSERT_TRUE(answer.ok()) << answer.error().debug();
  auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "DELETE");
  EXPECT_FALSE(requests[0].header("content-type"));
  EXPECT_TRUE(requests[0].body.empty());
}

TEST_F(RequestTest, MapsEveryAnswerThatIsNoReadableSuccess) {
  struct Case {
    Reply reply;
    Error::Kind kind;
    std::uint16_t status;
  };
  const std::string two_factor = R"({"code":"two_factor_setup_required"})";
  const Case cases[] = {
      {Reply{.status = 204}, Error::Kind::Network, 0},
      {Reply{.status = 200}, Error::Kind::Network, 0},
      {Reply{.status = 200, .body = "{\"data\":"}, Error::Kind::Network, 0},
      {Reply{.status = 200, .body = "<html>secret-page</html>", .content_type = "text/html"}, Error::Kind::Network, 0},
      {Reply{.status = 200, .body = "{} {}"}, Error::Kind::Network, 0},
      {Reply{.status = 302, .headers = {{"Location", "/api/v1/elsewhere"}}}, Error::Kind::Api, 302},
      {Reply{.status = 401, .body = two_factor}, Error::Kind::SignInRejected, 0},
      {Reply{.status = 403, .body = two_factor}, Error::Kind::TwoFactorSetupRequired, 0},
      {Reply{.status = 403, .body = R"({"code":"forbidden"})"}, Error::Kind::Api, 403},
      {Reply{.status = 403}, Error::Kind::Api, 403},
      {Reply{.status = 404, .body = two_factor}, Error::Kind::Api, 404},
      {Reply{.status = 500, .body = "oops"}, Error::Kind::Api, 500},
      {Reply{.status = 200, .body = "{\"data\":{}}", .drop = true}, Error::Kind::Network, 0},
      // A status whose body is cut short still counts, its body as empty.
      {Reply{.status = 401, .body = "{}", .drop = true}, Error::Kind::SignInRejected, 0},
      {Reply{.status = 403, .body = two_factor, .drop = true}, Error::Kind::Api, 403},
      {Reply{.status = 500, .drop = true}, Error::Kind::Api, 500},
  };
  fake_.on("GET", "/api/v1/elsewhere", Reply{.body = "{}"});
  for (const auto& c : cases) {
    fake_.on("GET", "/api/v1/thing", c.reply);
    auto answer = get("/thing");
    ASSERT_FALSE(answer.ok()) << c.reply.status << " " << c.reply.body;
    EXPECT_EQ(answer.error().kind(), c.kind) << c.reply.status << " " << c.reply.body;
    EXPECT_EQ(answer.error().status(), c.status) << c.reply.status << " " << c.reply.body;
    if (c.kind == Error::Kind::Network) {
      EXPECT_EQ(answer.error().text(), connection_text);
    }
    for (const auto& cause : answer.error().causes()) {
      EXPECT_EQ(cause.find("secret-page"), std::string::npos) << cause;
      EXPECT_EQ(cause.find("data"), std::string::npos) << cause;
    }
  }
  for (const auto& sent : fake_.requests()) EXPECT_EQ(sent.path, "/api/v1/thing");
}

// The process's peak resident memory since the last `reset_peak_memory`, in
// MiB.
std::size_t peak_memory_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) / 1024;
  }
  ADD_FAILURE() << "no VmHWM in /proc/self/status";
  return 0;
}

void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

TEST_F(RequestTest, AnswersPastTheLimitFailAndMemoryStaysFlat) {
  // Valid JSON, 1 GiB long: a workspace could send it for any list.
  fake_.on("GET", "/api/v1/clients/browse",
           Reply{.body = R"({"data":[],"next_page":null})", .padding = std::size_t{1} << 30, .chunked = true});
  // The page asks again after a failed list.
  for (int attempt = 0; attempt < 3; ++attempt) {
    reset_peak_memory();
    const std::size_t before = peak_memory_mib();
    auto answer = get("/clients/browse?page=1");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text(), connection_text);
    ASSERT_FALSE(answer.error().causes().empty());
    EXPECT_NE(answer.error().causes().front().find("16 MiB"), std::string::npos) << answer.error().debug();
    // What the bound and the buffer's growth take (some 32 MiB; more under
    // AddressSanitizer, which keeps freed memory aside), nothing like the
    // answer's length.
    EXPECT_LT(peak_memory_mib() - before, 256u) << "attempt " << attempt;
  }
}

TEST_F(RequestTest, NothingIsSentWithoutAUsableToken) {
  struct Case {
    const char* what;
    std::function<void(test_support::MemoryKeychain&, const model::Account&)> arrange;
    Error::Kind kind;
    const char* text;
  };
  const Case cases[] = {
      {"no item", [](auto& keychain, const auto& account) { (void)keychain.remove({"com.corvanta.desktop", account.id()}); },
       Error::Kind::SignInRejected, "Sign in again to continue"},
      {"unreadable item", [](auto& keychain, const auto&) { keychain.set_reads_fail(true); },
       Error::Kind::SignInRejected, "Sign in again to continue"},
      {"token with a line break",
       [](auto& keychain, const auto& account) {
         (void)keychain.write({"com.corvanta.desktop", account.id()}, "tok\r\nX-Injected: 1");
       },
       Error::Kind::SignInRejected, "Sign in again to continue"},
      {"keychain unreachable", [](auto& keychain, const auto&) { keychain.set_unreachable(true); },
       Error::Kind::Invalid, "The secure credential store is unavailable"},
  };
  fake_.on("GET", "/api/v1/thing", Reply{.body = "{}"});
  for (const auto& c : cases) {
    test_support::MemoryKeychain& keychain = fake_.keychain();
    keychain.set_unreachable(false);
    keychain.set_reads_fail(false);
    ASSERT_TRUE(keychain.write({"com.corvanta.desktop", account_.id()}, "tok-123").ok());
    c.arrange(keychain, account_);
    auto answer = get("/thing");
    ASSERT_FALSE(answer.ok()) << c.what;
    EXPECT_EQ(answer.error().kind(), c.kind) << c.what;
    EXPECT_EQ(answer.error().text(), c.text) << c.what;
  }
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(RequestTest, ABodyThatCannotBeWrittenIsANetworkErrorBeforeSending) {
  auto answer = network::request<nlohmann::json>(account_, network::Method::Post, "/thing",
                                                 nlohmann::json{{"name", std::string("bad \xff byte")}});
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(answer.error().is(Error::Kind::Network));
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(RequestTest, AnOriginThatDoesNotParseIsANetworkError) {
  account_.origin = "https://work space.test";
  ASSERT_TRUE(fake_.keychain().write({"com.corvanta.desktop", account_.id()}, "tok-123").ok());
  auto answer = get("/thing");
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(answer.error().is(Error::Kind::Network));
  EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace

namespace {

TEST(ReadAnswerTest, AFreeJsonAnswerNestedPastTheLimitIsANetworkError) {
  const auto nested = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += i % 2 == 0 ? "{\"a\":" : "[";
    text += "1";
    for (std::size_t i = depth; i-- > 0;) text += i % 2 == 0 ? "}" : "]";
    return text;
  };
  auto shallow = network::read_answer<nlohmann::json>(nested(100));
  ASSERT_TRUE(shallow.ok()) << shallow.error().debug();
  EXPECT_TRUE((*shallow)["a"].is_array());

  auto deep = network::read_answer<nlohmann::json>(nested(100'000));
  ASSERT_FALSE(deep.ok());
  EXPECT_TRUE(deep.error().is(Error::Kind::Network));
  EXPECT_EQ(deep.error().text(), connection_text);
}

}  // namespace

namespace {

// A JSON array of `count` copies of `item`.
std::string list_of(std::size_t count, const std::string& item) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += (i == 0 ? "" : ",") + item;
  return text + "]";
}

// A JSON string of `count` copies of `character`.
std::string text_of(std::size_t count, const std::string& character) {
  std::string text = "\"";
  for (std::size_t i = 0; i < count; ++i) text += character;
  return text + "\"";
}

TEST(ReadAnswerTest, AFreeJsonAnswerPastAPageBoundIsRefusedNamingTheLimit) {
  const std::string row = R"({"uuid":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"Ann & Co"})";
  // Past a bound the answer is not read on: a fault after it does not show.
  const auto cut = [](const std::string& list) { return list.substr(0, list.size() - 1) + ",}not JSON"; };
  struct Case {
    const char* what;
    std::string body;
    const char* limit;  // in the cause; nullptr when the answer is kept
  };
  const Case cases[] = {
      {"a full page of rows", R"({"data":)" + list_of(1'000, row) + R"(,"next_page":2})", nullptr},
      {"one row more", R"({"data":)" + list_of(1'001, row) + "}", "1000 items"},
      {"a long list deep inside", R"({"data":[{"requests":[{"items":)" + list_of(1'001, "1") + "}]}]}",
       "1000 items"},
      {"a list of many empty objects", list_of(200'000, "{}"), "1000 items"},
      {"one row more, then no JSON", cut(list_of(1'001, row)), "1000 items"},
      // Other texts are held by these bounds alone.
      {"a long description in a row", R"({"data":[{"name":"A","description":)" + text_of(5'000, "\xC3\xA9") + "}]}",
       nullptr},
      {"a long text in a list", "[" + text_of(5'000, "\xC3\xA9") + "]", nullptr},
      {"a long member name", "{" + text_of(5'000, "k") + ":1}", nullptr},
      // Identifiers and names, shown and stored, and addresses.
      {"a name at its bound", R"([{"name":)" + text_of(1'024, "\xC3\xA9") + "}]", nullptr},
      {"a name past it", R"([{"name":)" + text_of(1'025, "\xC3\xA9") + "}]", "1024 characters"},
      {"a folder's parent past it", R"([{"parent_uuid":)" + text_of(1'025, "0") + "}]", "1024 characters"},
      {"a client name past it", R"({"client_name":)" + text_of(1'025, "n") + "}", "1024 characters"},
      {"an address at its bound", R"([{"web_url":)" + text_of(8'192, "u") + "}]", nullptr},
      {"an address past it", R"([{"web_url":)" + text_of(8'193, "u") + "}]", "8192 characters"},
      // Nested lists, each within its bound, count their values together.
      {"100000 values", list_of(369, list_of(270, "0")), nullptr},
      {"one value more", list_of(100, list_of(999, "0")), "100000"},
      {"one value more, then no JSON", cut(list_of(100, list_of(999, "0"))), "100000"},
  };
  for (const auto& c : cases) {
    auto answer = network::read_answer<nlohmann::json>(c.body);
    ASSERT_EQ(answer.ok(), c.limit == nullptr) << c.what;
    if (c.limit == nullptr) continue;
    EXPECT_TRUE(answer.error().is(Error::Kind::Network)) << c.what;
    EXPECT_EQ(answer.error().text(), connection_text) << c.what;
    ASSERT_FALSE(answer.error().causes().empty()) << c.what;
    EXPECT_NE(answer.error().causes().front().find(std::string("limit of ") + c.limit), std::string::npos)
        << c.what << ": " << answer.error().debug();
  }
}

}  // namespace
