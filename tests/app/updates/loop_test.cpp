/*
 * Checks the background update loop without spending real time. updates::run gets its waits from a
 * ManualTimer, and each end_wait runs one cycle on the test's own thread, so results can be read
 * straight afterwards. The last test covers steady_wait, which waits on an asio executor.
 */
#include "app/updates/loop.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "app/updates/texts.h"
#include "fixture.h"

namespace {

using namespace std::chrono_literals;
using Notification = std::pair<std::string, std::string>;

// Stands in for the runtime's timer: records each wait and ends it when told.
class ManualTimer {
 public:
  // The returned function keeps a pointer to this timer, so the timer must outlive the loop that
  // uses it.
  updates::Wait wait() {
    return [this](std::chrono::seconds delay, std::function<void()> then) {
      delays.push_back(delay);
      pending = std::move(then);
    };
  }
  void end_wait() {
    ASSERT_TRUE(pending);
    // Emptied before the call, because the continuation asks for the next wait and so fills
    // pending again. Clearing it afterwards would drop that wait.
    auto then = std::exchange(pending, nullptr);
    then();
  }

  std::vector<std::chrono::seconds> delays;
  std::function<void()> pending;
};

class LoopTest : public updates_test::UpdateFixture {
 protected:
  ManualTimer timer;
};

TEST_F(LoopTest, ChecksAfterAMinuteThenEverySixHoursAndNotifiesOnce) {
  offer("0.2.0");
  updates::run(context, timer.wait());
  // Starting the loop only arms the first wait; the feed is asked when that wait ends.
  EXPECT_EQ(timer.delays, std::vector{60s});
  EXPECT_EQ(server.manifest_requests(), 0);

  timer.end_wait();
  EXPECT_EQ(server.manifest_requests(), 1);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(notifications,
            (std::vector<Notification>{{"Corvanta 0.2.0 is ready", "It installs the next time you quit or restart Corvanta."}}));
  EXPECT_EQ(timer.delays, (std::vector{60s, 21'600s}));

  // While the update waits, later cycles neither ask the feed nor notify again.
  timer.end_wait();
  timer.end_wait();
  EXPECT_EQ(server.manifest_requests(), 1);
  EXPECT_EQ(notifications.size(), 1u);
  EXPECT_EQ(timer.delays, (std::vector{60s, 21'600s, 21'600s, 21'600s}));
}

TEST_F(LoopTest, UpdateFoundByACommandIsNotNotified) {
  offer("0.2.0");
  // This fetch fills the slot, so the loop's first cycle finds an update already waiting. The one
  // manifest request counted below is this one.
  ASSERT_TRUE(updates::fetch(context).ok());
  updates::run(context, timer.wait());
  timer.end_wait();
  EXPECT_TRUE(notifications.empty());
  EXPECT_EQ(server.manifest_requests(), 1);
}

TEST_F(LoopTest, FailuresPassSilentlyUntilTheNextCycle) {
  server.answer_manifest(500, "");
  updates::run(context, timer.wait());
  timer.end_wait();
  EXPECT_TRUE(notifications.empty());
  // A failed cycle arms the usual wait of 21,600 seconds, six hours, and not a shorter retry.
  EXPECT_EQ(timer.delays, (std::vector{60s, 21'600s}));

  offer("0.2.0");
  timer.end_wait();
  EXPECT_EQ(notifications.size(), 1u);
  EXPECT_EQ(updates::waiting(slot), std::optional<std::string>("0.2.0"));
}

TEST(SteadyWaitTest, EndsEachWaitOnTheExecutor) {
  asio::io_context io;
  auto wait = updates::steady_wait(io.get_executor());
  std::vector<int> ended;
  wait(0s, [&] {
    ended.push_back(1);
    wait(0s, [&] { ended.push_back(2); });
  });
  // Even a wait of zero seconds must not call back from inside wait; nothing runs before io.run,
  // which then also serves the wait started in the first handler.
  EXPECT_TRUE(ended.empty());
  io.run();
  EXPECT_EQ(ended, (std::vector{1, 2}));
}

}  // namespace
