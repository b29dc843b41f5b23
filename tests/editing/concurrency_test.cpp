#include <latch>
#include <thread>

#include "editing/saving.h"
#include "fixture.h"

namespace {

using editing_test::EditingTest;

using ConcurrencyTest = EditingTest;

// The worker records a landed version while the user discards the same edit:
// whichever goes first, a discarded edit must not come back.
TEST_F(ConcurrencyTest, ADiscardedEditStaysDiscardedWhileTheWorkerRecordsItsVersion) {
  for (int round = 0; round < 12; ++round) {
    auto session = open_copy();
    write(session.local_path, "v2");
    auto item = editing::queue_if_changed(store_, account_, session);
    ASSERT_TRUE(item.ok() && *item);

    std::latch start(2);
    std::thread worker([&] {
      start.arrive_and_wait();
      (void)editing::saved(store_, account_, **item, 4, 1);
    });
    start.arrive_and_wait();
    auto discarded = editing::discard(store_, account_, session.id);
    worker.join();

    ASSERT_TRUE(discarded.ok()) << discarded.error().debug();
    ASSERT_FALSE(stored(session)) << "round " << round;
  }
}

}  // namespace
