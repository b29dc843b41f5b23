/*
 * Feeds Stability made-up sizes, modification times and clock readings to check when a file counts
 * as settled: after three seconds without a change, counted from the first sight or the last
 * difference. No real file or clock is involved, so the limits are tested exactly.
 */
#include "editing/stability.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using editing::Stability;

namespace {

TEST(StabilityTest, SettlesAfterThreeUnchangedSecondsAndNeverOnFirstSight) {
  Stability s;
  EXPECT_FALSE(s.observe("a", 10, 100, 0s));
  EXPECT_FALSE(s.observe("a", 10, 100, 2999ms));
  EXPECT_TRUE(s.observe("a", 10, 100, 3s));
  EXPECT_TRUE(s.observe("a", 10, 100, 10s));
}

TEST(StabilityTest, AnyChangeRestartsTheSettlePeriod) {
  Stability s;
  s.observe("a", 10, 100, 0s);
  EXPECT_FALSE(s.observe("a", 11, 100, 5s));  // grew
  EXPECT_FALSE(s.observe("a", 11, 200, 7s));  // touched
  EXPECT_FALSE(s.observe("a", 11, 200, 9s));
  // The last change was seen at 7 s, so 9 s makes two quiet seconds and 10 s makes exactly three.
  EXPECT_TRUE(s.observe("a", 11, 200, 10s));
}

TEST(StabilityTest, EmptyFilesNeverSettle) {
  Stability s;
  s.observe("a", 0, 100, 0s);
  EXPECT_FALSE(s.observe("a", 0, 100, 60s));
}

TEST(StabilityTest, ClockBeforeFirstSightIsNotStable) {
  Stability s;
  s.observe("a", 5, 1, 10s);
  // The time passed is minus one second here, which must not wrap round to a huge wait.
  EXPECT_FALSE(s.observe("a", 5, 1, 9s));
}

TEST(StabilityTest, RetainForgetsUnlistedKeys) {
  Stability s;
  s.observe("keep", 5, 1, 0s);
  s.observe("drop", 5, 1, 0s);
  s.retain({"keep"});
  EXPECT_EQ(s.size(), 1u);
  EXPECT_TRUE(s.observe("keep", 5, 1, 3s));
  EXPECT_FALSE(s.observe("drop", 5, 1, 3s));  // seen afresh
}

TEST(StabilityTest, EachRetainKeepsOnlyWhatItLists) {
  Stability s;
  s.observe("a", 5, 1, 0s);
  s.observe("b", 5, 1, 0s);
  // A key listed twice counts once, and a listed key that was not observed adds no entry.
  s.retain({"a", "b", "b"});
  s.retain({"b", "never seen"});
  EXPECT_EQ(s.size(), 1u);
  EXPECT_TRUE(s.observe("b", 5, 1, 3s));
  EXPECT_FALSE(s.observe("a", 5, 1, 3s));  // seen afresh
  s.retain({});
  EXPECT_EQ(s.size(), 0u);
}

}  // namespace
