#include "platform/webview/parked_replies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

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

std::string address(std::uint64_t number) { return std::string(ParkedReplies::path_prefix) + std::to_string(number); }

TEST(ParkedRepliesTest, PastEitherBoundTheOldestGoFirst) {
  constexpr std::size_t quarter = ParkedReplies::byte_limit / 4;
  struct Case {
    const char* what;
    std::vector<std::size_t> sizes;  // of the answers parked, in this order
    std::size_t dropped;             // the oldest ones that no longer wait
  };
  const Case cases[] = {
      {"as many as the count allows", std::vector<std::size_t>(ParkedReplies::count_limit, 2), 0},
      {"one more", std::vector<std::size_t>(ParkedReplies::count_limit + 1, 2), 1},
      {"as many bytes as allowed", {quarter, quarter, quarter, quarter}, 0},
      {"one byte more", {quarter, quarter, quarter, quarter, 1}, 1},
      {"a newest answer past the bytes by itself", {1, 1, ParkedReplies::byte_limit + 1}, 2},
  };
  for (const auto& c : cases) {
    ParkedReplies parked;
    std::vector<std::uint64_t> numbers;
    for (std::size_t size : c.sizes) numbers.push_back(parked.park(std::string(size, 'x')));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      EXPECT_EQ(parked.take(address(numbers[i])).has_value(), i >= c.dropped) << c.what << ", answer " << i;
    }
  }
}

TEST(ParkedRepliesTest, UnfetchedAnswersExpireWithoutAnotherBeingParkedOrFetched) {
  using namespace std::chrono_literals;
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  ParkedReplies parked([&now] { return now; });
  const auto first = parked.park("1");
  now += 30s;
  const auto second = parked.park("2");

  // What the main loop's timer runs: each call says when to run it again.
  now += 29s;
  EXPECT_EQ(parked.drop_expired(), std::optional<std::chrono::steady_clock::duration>(1s));
  now += 1s;
  EXPECT_EQ(parked.drop_expired(), std::optional<std::chrono::steady_clock::duration>(30s));
  now += 30s;
  EXPECT_EQ(parked.drop_expired(), std::nullopt);
  // With the clock turned back, only the drops above can explain their absence.
  now -= 1h;
  EXPECT_EQ(parked.take(address(first)), std::nullopt);
  EXPECT_EQ(parked.take(address(second)), std::nullopt);
}

}  // namespace
