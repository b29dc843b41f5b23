/*
 * Checks that updates::get hands back status and body, and gives nothing for a scheme that is not
 * allowed or a body over the limit.
 */
#include "app/updates/transfer.h"

#include <gtest/gtest.h>

#include "feed_server.h"

namespace {

using updates::Schemes;

TEST(TransferTest, GetsOnlyWhatTheRulesAllow) {
  updates_test::FeedServer server;
  const std::vector<std::uint8_t> package = {'p', 'k', 'g'};
  server.answer_package(package);

  auto plain = updates::get(server.url("/package"), Schemes::http_and_https, 1024);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  EXPECT_EQ(plain->body, package);

  EXPECT_FALSE(updates::get(server.url("/package"), Schemes::https, 1024)) << "plain HTTP where only HTTPS goes";
  // The body has three bytes, so a limit of 2 is one short.
  EXPECT_FALSE(updates::get(server.url("/package"), Schemes::http_and_https, 2)) << "body over the limit";

  // Earlier calls have already reached /package, so the count is compared with its value before
  // the redirect.
  int requests = server.package_requests();
  auto moved = updates::get(server.url("/moved"), Schemes::http_and_https, 1024);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 302);
  EXPECT_EQ(server.package_requests(), requests) << "a redirect is not followed";
}

}  // namespace
