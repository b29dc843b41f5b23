// The upload worker lists the account's whole queue every 2 seconds, and
// finished items are never deleted; this measures what one listing costs
// once a long-used queue holds many items.
//
// Usage: bench_store_list [items (10000)] [rounds (20)]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_data.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, so max turns "abc", 0 and negative counts into 1,
  // and the medians below have at least one time to pick from.
  const int items = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10'000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const std::string account(64, 'a');

  std::string pattern = (fs::temp_directory_path() / "corvanta-bench-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's, so the path is copied out of pattern only
  // after the call.
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path temp = pattern;

  int status = 0;
  {
    // The store lives in this inner block so that it is destroyed before remove_all deletes its
    // directory.
    auto store = store::Store::open(temp / "data");
    if (!store) {
      std::fprintf(stderr, "open failed: %s\n", store.error().debug().c_str());
      status = 1;
    } else {
      std::vector<model::QueueItem> batch;
      for (int n = 0; n < items; ++n) batch.push_back(bench::completed_item(n, account));
      if (auto inserted = store->insert_batch(batch); !inserted) {
        std::fprintf(stderr, "insert failed: %s\n", inserted.error().debug().c_str());
        status = 1;
      }
      std::vector<double> times;
      std::vector<double> cpu_times;  // less disturbed by other work on the machine
      for (int round = 0; status == 0 && round < rounds; ++round) {
        const auto started = Clock::now();
        // The processor clock starts after the wall clock and is read before it, so each wall time
        // encloses its processor time.
        const std::clock_t cpu_started = std::clock();
        auto listed = store->list(account);
        cpu_times.push_back(1000.0 * static_cast<double>(std::clock() - cpu_started) / CLOCKS_PER_SEC);
        times.push_back(milliseconds(Clock::now() - started));
        // A listing short of items would make its time meaningless: status 1 ends the rounds and
        // skips the report.
        if (!listed || listed->size() != static_cast<std::size_t>(items)) {
          std::fprintf(stderr, "listing failed\n");
          status = 1;
        }
      }
      if (status == 0) {
        std::sort(times.begin(), times.end());
        std::sort(cpu_times.begin(), cpu_times.end());
        const double cpu_median = cpu_times[cpu_times.size() / 2];
        std::printf("list of %d items, %d rounds: median %.1f ms, fastest %.1f ms, slowest %.1f ms\n", items, rounds,
                    times[times.size() / 2], times.front(), times.back());
        // One listing every 2000 ms takes median / 2000 * 100 percent of a core, hence the
        // division by 20: 30 ms gives 1.5%.
        std::printf("processor time per listing (median): %.1f ms, %.1f%% of one core at one listing every 2 s\n",
                    cpu_median, cpu_median / 20.0);
      }
    }
  }
  // With an error_code, remove_all does not throw on a failed removal, so the status still gets
  // returned.
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return status;
}
