#include "platform/webview/give_back.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using platform::webview::GiveBack;

// Runs the default main loop for `span`.
void run_loop_for(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

TEST(GiveBackTest, AsksThatComeTogetherAreServedByOneTrimOnTheLoopAfterTheDelay) {
  int trims = 0;
  {
    GiveBack give_back(50ms, [&trims] { ++trims; });
    for (int ask = 0; ask < 3; ++ask) give_back.soon();
    EXPECT_EQ(trims, 0);  // not while the caller still lets go
    run_loop_for(300ms);
    EXPECT_EQ(trims, 1);
    give_back.soon();
    run_loop_for(300ms);
    EXPECT_EQ(trims, 2);
    give_back.soon();
  }
  // One still due when it goes is not run.
  run_loop_for(100ms);
  EXPECT_EQ(trims, 2);
}

// A trim costs a walk of the whole heap, however little it frees.
TEST(GiveBackTest, OnlyALargeLetGoSinceTheLastTrimIsWorthATrim) {
  int trims = 0;
  GiveBack give_back(50ms, [&trims] { ++trims; });
  give_back.let_go(GiveBack::trim_from / 2);
  give_back.let_go(GiveBack::trim_from / 2 - 1);
  run_loop_for(300ms);
  EXPECT_EQ(trims, 0);
  give_back.let_go(1);
  run_loop_for(300ms);
  EXPECT_EQ(trims, 1);
  // The count starts again from the trim.
  give_back.let_go(GiveBack::trim_from - 1);
  run_loop_for(300ms);
  EXPECT_EQ(trims, 1);
  give_back.let_go(GiveBack::trim_from);
  run_loop_for(300ms);
  EXPECT_EQ(trims, 2);
}

}  // namespace
