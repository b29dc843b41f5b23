// The fake object store must refuse what the real one refuses, or the
// upload tests built on it would pass for a broken client.
#include <gtest/gtest.h>

#include "app/network/client.h"
#include "model/encoding.h"
#include "model/sha256.h"
#include "support/fake_workspace.h"

namespace {

using test_support::FakeWorkspace;

std::string checksum(std::string_view body) { return model::base64(model::sha256(body)); }

TEST(FakeStorageTest, KeepsOnlyPutsWhoseHeadersMatchTheBody) {
  FakeWorkspace fake;
  const std::string body = "part bytes";
  struct Case {
    const char* what;
    std::vector<std::string> headers;
    std::uint16_t status;
  };
  const Case cases[] = {
      {"missing type", {"x-amz-checksum-sha256: " + checksum(body)}, 400},
      {"wrong checksum", {"Content-Type: application/pdf", "x-amz-checksum-sha256: " + checksum("other")}, 400},
      {"no checksum", {"Content-Type: application/pdf"}, 400},
      {"bearer token",
       {"Content-Type: application/pdf", "x-amz-checksum-sha256: " + checksum(body), "Authorization: Bearer t"},
       400},
      {"good", {"Content-Type: application/pdf", "x-amz-checksum-sha256: " + checksum(body)}, 200},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(fake.object("/objects/1")) << c.what;
    auto client = network::client();
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE(client->target(*url::parse(fake.storage_url("/objects/1?partNumber=1"))).ok());
    auto response = client->send(network::Method::Put, c.headers, body);
    ASSERT_TRUE(response.ok()) << c.what;
    EXPECT_EQ(response->status, c.status) << c.what << ": " << response->body;
  }
  EXPECT_EQ(fake.object("/objects/1"), body);
  auto last = fake.requests().back();
  EXPECT_EQ(last.header("content-length"), std::to_string(body.size()));
}

TEST(FakeStorageTest, AnswersAQuotedEtagPerContent) {
  FakeWorkspace fake;
  auto put = [&](const std::string& path, const std::string& body) {
    auto client = network::client();
    EXPECT_TRUE(client->target(*url::parse(fake.storage_url(path))).ok());
    auto response = client->send(network::Method::Put,
                                 {"Content-Type: text/plain", "x-amz-checksum-sha256: " + checksum(body)}, body);
    EXPECT_TRUE(response.ok());
    return response->header("etag").value_or("");
  };
  std::string a = put("/a", "one"), b = put("/b", "two"), again = put("/c", "one");
  EXPECT_TRUE(a.size() > 2 && a.front() == '"' && a.back() == '"') << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(a, again);
}

}  // namespace
