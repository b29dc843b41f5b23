// The start-up sweep runs on the main thread before the window shows. This
// measures it against one plain read of the account's rows, in a history of
// finished uploads with copies still waiting to go up: with every copy named
// by its row, and with one copy that no row names (a capture cut short).
//
// Usage: bench_spool_sweep [finished items (10000)] [waiting copies (500)] [rounds (20)]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_data.h"
#include "model/uuid.h"
#include "spool/spool.h"
#include "statistics.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Returns -1 as soon as a round reports failure. A steady clock yields no negative time, so
// callers can tell the two apart by the sign. Whatever the round does to check its own result is
// timed with it.
double median_milliseconds(int rounds, const std::function<bool()>& round) {
  std::vector<double> times;
  for (int n = 0; n < rounds; ++n) {
    const auto started = Clock::now();
    if (!round()) return -1;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  return bench::median(times);
}

bool fill(const store::Store& store, const std::string& account, int finished, int waiting) {
  const fs::path folder = store.spool_directory() / account;
  fs::create_directories(folder);
  std::vector<model::QueueItem> batch;
  for (int n = 0; n < finished; ++n) {
    batch.push_back(bench::completed_item(n, account));
    // The row names a copy, but no such file is written, so the folder holds only the waiting
    // copies.
    batch.back().spool = folder / batch.back().id;
  }
  for (int n = 0; n < waiting; ++n) {
    // Numbering goes on where the finished items stopped: with 10,000 of them, the first waiting
    // item is number 10,000. The fields set below then turn the completed item into a queued one.
    model::QueueItem item = bench::completed_item(finished + n, account);
    // The id must be replaced before the spool path is built, because the copy's file is named
    // after it.
    item.id = model::new_uuid();
    item.spool = folder / item.id;
    item.state = model::QueueState::Queued;
    item.session.reset();
    item.parts.clear();
    item.web_url.reset();
    // The unnamed stream closes at the end of the statement, so the file is written out before any
    // sweep looks at it.
    std::ofstream(item.spool) << "%PDF-1.4 waiting";
    batch.push_back(std::move(item));
  }
  return store.insert_batch(batch).ok() && bench::checkpoint(store.directory());
}

}  // namespace

int main(int argc, char** argv) {
  const int finished = argc > 1 ? std::max(0, std::atoi(argv[1])) : 10'000;
  const int waiting = argc > 2 ? std::max(0, std::atoi(argv[2])) : 500;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;
  const std::string account(64, 'a');

  std::string pattern = (fs::temp_directory_path() / "corvanta-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path temp = pattern;

  int status = 1;
  // The store lives until the end of this if statement, its else branch included, and is closed
  // before the folder is removed.
  if (auto store = store::Store::open(temp / "data"); store && fill(*store, account, finished, waiting)) {
    const std::size_t rows = static_cast<std::size_t>(finished + waiting);
    const double read = median_milliseconds(rounds, [&] {
      auto listed = store->list(account);
      // A read that returns fewer or more rows than were stored counts as failed: the defaults
      // expect 10,500.
      return listed && listed->size() == rows;
    });
    // The sweep must remove nothing, which also leaves the folder the same for the next round.
    const double named = median_milliseconds(rounds, [&] { return spool::remove_abandoned(*store) == 0; });
    const fs::path orphan = store->spool_directory() / account / model::new_uuid();
    const double with_orphan = median_milliseconds(rounds, [&] {
      // Written anew in each round, since the sweep before has removed it. The small write is
      // therefore part of this figure.
      std::ofstream(orphan) << "cut short";
      return spool::remove_abandoned(*store) == 1;
    });
    if (read >= 0 && named >= 0 && with_orphan >= 0) {
      std::printf("%d finished items, %d waiting copies, median of %d rounds:\n", finished, waiting, rounds);
      std::printf("  plain read of the rows (Store::list):   %8.2f ms\n", read);
      std::printf("  sweep, every copy named by its row:     %8.2f ms\n", named);
      std::printf("  sweep, one copy that no row names:      %8.2f ms\n", with_orphan);
      status = 0;
    } else {
      std::fprintf(stderr, "a round failed\n");
    }
  } else {
    std::fprintf(stderr, "the store could not be filled\n");
  }
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return status;
}
