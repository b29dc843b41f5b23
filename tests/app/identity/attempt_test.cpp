/*
 * Lets eight threads take the same pending sign-in at once and checks that one gets it while the
 * others are refused.
 */
#include "app/identity/attempt.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(PendingSignInTest, OfManyTasksWithTheSameLinkExactlyOneTakesTheAttempt) {
  identity::PendingSignIn pending;
  const auto started = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  pending.replace({"s", "v", "https://w.test", started});

  std::atomic<int> taken{0}, refused{0};
  std::vector<std::thread> tasks;
  for (int i = 0; i < 8; ++i) {
    tasks.emplace_back([&] {
      // One second after the start, so age cannot be the reason for a refusal.
      auto attempt = pending.take("s", started + std::chrono::seconds(1));
      if (attempt) {
        EXPECT_EQ(attempt->code_verifier, "v");
        ++taken;
      } else {
        EXPECT_EQ(attempt.error().text(), "Start sign-in from the desktop app");
        ++refused;
      }
    });
  }
  for (auto& task : tasks) task.join();
  EXPECT_EQ(taken, 1);
  // Eight tasks less the one that took it.
  EXPECT_EQ(refused, 7);
  EXPECT_FALSE(pending.current());
}

}  // namespace
