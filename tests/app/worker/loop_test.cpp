/*
 * Checks two helpers of the worker without a store or a workspace: the timer that repeats a pass,
 * run on an io_context in the test's own thread, and the encoding of identifiers for URL paths.
 */
#include <chrono>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "app/worker/path_segment.h"
#include "app/worker/run.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(Repeat, RunsAPassAtOnceThenEachPauseAfterThePreviousEnds) {
  asio::io_context io;
  const auto pause = std::chrono::milliseconds(20);
  std::vector<Clock::time_point> starts;
  std::vector<Clock::time_point> ends;
  worker::repeat(io.get_executor(), pause, [&] {
    starts.push_back(Clock::now());
    // Lasts longer than the 20 ms pause, so a timer that counted from the start of a pass would
    // begin the third one too soon after this one ends.
    if (starts.size() == 2) std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a long pass
    ends.push_back(Clock::now());
    // Without this stop the repetition would keep io.run() from returning.
    if (starts.size() == 4) io.stop();
  });
  ASSERT_EQ(starts.size(), 1u);  // before the executor ran anything

  io.run();

  ASSERT_EQ(starts.size(), 4u);
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - ends[i - 1], pause) << i;
}

TEST(PathSegment, KeepsIdentifiersInOneSegment) {
  struct Case {
    const char* id;
    std::optional<std::string> segment;
  };
  // A percent sign is itself encoded, so "%2e" becomes "%252e" and cannot turn into a dot when
  // decoded once. Empty and dot-only identifiers give no segment.
  const Case cases[] = {
      {"2f1c5a7e-8d4b-4c1e-9a3f-6b2d8e7c1f40", "2f1c5a7e-8d4b-4c1e-9a3f-6b2d8e7c1f40"},
      {"{2F1C5A7E-8D4B-4C1E-9A3F-6B2D8E7C1F40}", "%7B2F1C5A7E-8D4B-4C1E-9A3F-6B2D8E7C1F40%7D"},
      {"urn:uuid:x", "urn%3Auuid%3Ax"},
      {"../../auth/logout?x#y", "%2E%2E%2F%2E%2E%2Fauth%2Flogout%3Fx%23y"},
      {"%2e%2e", "%252e%252e"},
      {"a b\xC3\xA9", "a%20b%C3%A9"},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(worker::path_segment(c.id), c.segment) << c.id;
}

}  // namespace
