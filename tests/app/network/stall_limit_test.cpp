#include "app/network/stall_limit.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "support/fake_workspace.h"

namespace {

using test_support::FakeWorkspace;
using test_support::Reply;

// A GET whose answer waits `delay`, on a client bound by `limit` after a
// whole-request limit of half a second.
model::Result<network::Response> slow_answer(FakeWorkspace& fake, std::chrono::milliseconds delay,
                                             network::StallLimit limit) {
  fake.on("GET", "/slow", Reply{.body = "late", .delay = delay});
  auto client = network::client();
  if (!client) return std::move(client).error();
  curl_easy_setopt(client->handle(), CURLOPT_TIMEOUT_MS, 500L);
  if (auto limited = network::limit_stalls(*client, limit); !limited) return std::move(limited).error();
  if (auto targeted = client->target(*url::parse(fake.origin() + "/slow")); !targeted) {
    return std::move(targeted).error();
  }
  return client->send(network::Method::Get, {});
}

TEST(StallLimitTest, BindsATransferByItsProgressInsteadOfItsLength) {
  FakeWorkspace fake;
  // Longer than the whole-request limit, shorter than the stall window.
  auto patient = slow_answer(fake, std::chrono::milliseconds(1'000), {.window = std::chrono::seconds(10)});
  ASSERT_TRUE(patient.ok()) << patient.error().debug();
  EXPECT_EQ(patient->body, "late");

  auto stalled = slow_answer(fake, std::chrono::milliseconds(3'000), {.window = std::chrono::seconds(1)});
  ASSERT_FALSE(stalled.ok());
  EXPECT_TRUE(stalled.error().is(model::Error::Kind::Network));
}

}  // namespace
