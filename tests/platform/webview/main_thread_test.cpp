#include "platform/webview/main_thread.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Record {
  std::vector<std::thread::id> ran_on;
  std::vector<std::thread::id> released_on;
};

gboolean note_run(gpointer data) {
  static_cast<Record*>(data)->ran_on.push_back(std::this_thread::get_id());
  return G_SOURCE_REMOVE;
}

void note_release(gpointer data) { static_cast<Record*>(data)->released_on.push_back(std::this_thread::get_id()); }

void drain_default_context() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Background work may answer while the loop has not started yet (or has
// already ended); the call must wait for the loop rather than run on the
// background thread that happens to find the default context free.
TEST(MainThreadTest, CallsFromAnotherThreadWaitForTheLoop) {
  Record record;
  std::thread([&] { platform::webview::on_main_thread(note_run, &record, note_release); }).join();
  EXPECT_TRUE(record.ran_on.empty());
  EXPECT_TRUE(record.released_on.empty());

  drain_default_context();
  EXPECT_EQ(record.ran_on, std::vector<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(record.released_on, std::vector<std::thread::id>{std::this_thread::get_id()});
}

gboolean call_from_inside(gpointer data) {
  auto* record = static_cast<Record*>(data);
  platform::webview::on_main_thread(note_run, record, note_release);
  // Inside the loop the call has already run when it returns.
  record->released_on.push_back(record->ran_on.empty() ? std::thread::id() : std::this_thread::get_id());
  return G_SOURCE_REMOVE;
}

TEST(MainThreadTest, CallsFromInsideTheLoopRunAtOnce) {
  Record record;
  g_idle_add(call_from_inside, &record);
  drain_default_context();
  const auto self = std::this_thread::get_id();
  EXPECT_EQ(record.ran_on, std::vector<std::thread::id>{self});
  EXPECT_EQ(record.released_on, (std::vector<std::thread::id>{self, self}));
}

}  // namespace
