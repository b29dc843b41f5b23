#include "platform/webview/parked_replies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::webview::ParkedReplies;

ParkedReplies::Text text(std::string json) { return std::make_shared<const std::string>(std::move(json)); }

TEST(ParkedRepliesTest, EachAnswerIsTakenOnceByItsOwnAddress) {
  ParkedReplies parked;
  const auto first = parked.park(text(R"({"n":1})"));
  const auto second = parked.park(text(R"({"n":2})"));
  EXPECT_NE(first, second);
  for (const char* other :
       {"/reply/", "/reply/x", "/reply/-1", "/reply/1/", "/replies/1", "/index.html", "/reply/99"}) {
    EXPECT_EQ(parked.take(other), nullptr) << other;
  }
  const auto taken = parked.take("/reply/" + std::to_string(second));
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, R"({"n":2})");
  EXPECT_EQ(parked.take("/reply/" + std::to_string(second)), nullptr);
  const auto other = parked.take("/reply/" + std::to_string(first));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(*other, R"({"n":1})");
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
    for (std::size_t size : c.sizes) numbers.push_back(parked.park(text(std::string(size, 'x'))));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      EXPECT_EQ(parked.take(address(numbers[i])) != nullptr, i >= c.dropped) << c.what << ", answer " << i;
    }
  }
}

TEST(ParkedRepliesTest, ATextThatAnswersShareCountsOnceTowardsTheBytes) {
  ParkedReplies parked;
  const auto shared = text(std::string(ParkedReplies::byte_limit / 4 * 3, 'x'));
  std::vector<std::uint64_t> numbers;
  for (std::size_t n = 0; n < ParkedReplies::count_limit; ++n) numbers.push_back(parked.park(shared));
  // Every answer is the same one text: the store is not copied per call.
  for (std::size_t n = 0; n < numbers.size(); n += 2) EXPECT_EQ(parked.take(address(numbers[n])), shared) << n;
  // A second text past the bytes with the first: every answer of the first goes.
  const auto newest = parked.park(text(std::string(ParkedReplies::byte_limit / 2, 'y')));
  for (std::size_t n = 1; n < numbers.size(); n += 2) EXPECT_EQ(parked.take(address(numbers[n])), nullptr) << n;
  EXPECT_NE(parked.take(address(newest)), nullptr);
}

TEST(ParkedRepliesTest, EveryAnswerThatLeavesIsReportedSoThatItsMemoryCanGoBack) {
  using namespace std::chrono_literals;
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  int let_go = 0;
  ParkedReplies parked([&now] { return now; }, [&let_go](std::size_t) { ++let_go; });
  std::vector<std::uint64_t> numbers;
  for (std::size_t n = 0; n < ParkedReplies::count_limit; ++n) numbers.push_back(parked.park(text("1")));
  EXPECT_EQ(let_go, 0);
  parked.park(text("2"));  // past the count: the oldest goes
  EXPECT_EQ(let_go, 1);
  EXPECT_NE(parked.take(address(numbers[1])), nullptr);
  EXPECT_EQ(let_go, 2);
  EXPECT_EQ(parked.take(address(numbers[1])), nullptr);  // nothing left
  EXPECT_EQ(let_go, 2);
  now += ParkedReplies::unfetched_lifetime;
  EXPECT_EQ(parked.drop_expired(), std::nullopt);
  EXPECT_EQ(let_go, 3);
}

// A text that several answers share is let go once, when the last of them
// leaves, however each one leaves.
TEST(ParkedRepliesTest, AnswersThatLeaveReportTheBytesOfTheTextsNoParkedAnswerHolds) {
  using namespace std::chrono_literals;
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  std::vector<std::size_t> let_go;
  ParkedReplies parked([&now] { return now; }, [&let_go](std::size_t bytes) { let_go.push_back(bytes); });
  const auto shared = text(std::string(100, 's'));
  const auto fetched = parked.park(shared);
  parked.park(shared);
  const auto own = parked.park(text(std::string(10, 'o')));
  parked.take(address(fetched));
  EXPECT_EQ(let_go, std::vector<std::size_t>({0}));
  parked.take(address(own));
  EXPECT_EQ(let_go, std::vector<std::size_t>({0, 10}));
  // Dropped past the count, and then the last holder expires.
  for (std::size_t n = 1; n < ParkedReplies::count_limit; ++n) parked.park(shared);
  parked.park(text(std::string(1, 'n')));
  EXPECT_EQ(let_go, std::vector<std::size_t>({0, 10, 0}));
  now += ParkedReplies::unfetched_lifetime;
  parked.drop_expired();
  EXPECT_EQ(let_go, std::vector<std::size_t>({0, 10, 0, 101}));
}

TEST(ParkedRepliesTest, UnfetchedAnswersExpireWithoutAnotherBeingParkedOrFetched) {
  using namespace std::chrono_literals;
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  ParkedReplies parked([&now] { return now; });
  const auto first = parked.park(text("1"));
  now += 30s;
  const auto second = parked.park(text("2"));

  // What the main loop's timer runs: each call says when to run it again.
  now += 29s;
  EXPECT_EQ(parked.drop_expired(), std::optional<std::chrono::steady_clock::duration>(1s));
  now += 1s;
  EXPECT_EQ(parked.drop_expired(), std::optional<std::chrono::steady_clock::duration>(30s));
  now += 30s;
  EXPECT_EQ(parked.drop_expired(), std::nullopt);
  // With the clock turned back, only the drops above can explain their absence.
  now -= 1h;
  EXPECT_EQ(parked.take(address(first)), nullptr);
  EXPECT_EQ(parked.take(address(second)), nullptr);
}

}  // namespace
