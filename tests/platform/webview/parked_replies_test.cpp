#include "platform/webview/parked_replies.h"

#include <gtest/gtest.h>

namespace {

using platform::webview::ParkedReplies;

TEST(ParkedRepliesTest, EachAnswerIsTakenOnceByItsOwnAddress) {
  ParkedReplies parked;
  const auto first = parked.park(R"({"n":1})");
  const auto second = parked.park(R"({"n":2})");
  EXPECT_NE(first, second);
  for (const char* other :
       {"/reply/", "/reply/x", "/reply/-1", "/reply/1/", "/replies/1", "/index.html", "/reply/99"}) {
    EXPECT_EQ(parked.take(other), std::nullopt) << other;
  }
  EXPECT_EQ(parked.take("/reply/" + std::to_string(second)), std::optional<std::string>(R"({"n":2})"));
  EXPECT_EQ(parked.take("/reply/" + std::to_string(second)), std::nullopt);
  EXPECT_EQ(parked.take("/reply/" + std::to_string(first)), std::optional<std::string>(R"({"n":1})"));
}

}  // namespace
