// What the two frequent small writes cost: the save of an item's progress
// after each stored part of an upload, and a command's write on the main
// thread (a cancel request), each on a queue that holds many finished items.
//
// Usage: bench_store_save [folder (/tmp)] [rounds (200)]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_data.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Median, fastest and slowest of `rounds` calls of `write`, in milliseconds;
// empty when a call failed.
std::vector<double> timed(int rounds, const std::function<bool(int)>& write) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const auto started = Clock::now();
    if (!write(round)) return {};
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front(), times.back()};
}

bool report(const char* what, const std::vector<double>& times) {
  if (times.empty()) {
    std::fprintf(stderr, "%s failed\n", what);
    return false;
  }
  std::printf("%s: median %.3f ms, fastest %.3f ms, slowest %.3f ms\n", what, times[0], times[1], times[2]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  const std::string account(64, 'a');

  std::string pattern = (base / "corvanta-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path temp = pattern;

  int status = 1;
  [&] {
    auto store = store::Store::open(temp / "data");
    if (!store) return;
    std::vector<model::QueueItem> batch;
    for (int n = 0; n < 1000; ++n) batch.push_back(bench::completed_item(n, account));
    if (!store->insert_batch(batch)) return;

    // A large upload in progress: its part tags grow with every save.
    model::QueueItem uploading = bench::completed_item(1000, account);
    uploading.state = model::QueueState::Uploading;
    uploading.parts.clear();
    if (!store->insert(uploading)) return;
    auto saves = timed(rounds, [&](int round) {
      uploading.parts.push_back({static_cast<std::uint64_t>(round + 1), "\"9b2cf535f27731c974343645a3985328\""});
      return store->save_progress(uploading).ok();
    });
    auto cancels = timed(rounds, [&](int round) {
      return store->request_cancel(account, batch[static_cast<std::size_t>(round) % batch.size()].id).ok();
    });
    if (report("part-progress save", saves) && report("command write (cancel request)", cancels)) status = 0;
  }();
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return status;
}
