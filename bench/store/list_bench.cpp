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

#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

model::QueueItem completed_item(int n, const std::string& account) {
  model::QueueItem item;
  item.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + n);
  item.account = account;
  item.source = "/home/ana/Documents/Clients/Harlow & Sons/2024/return-" + std::to_string(n) + ".pdf";
  item.spool = "/home/ana/.local/share/corvanta/spool/" + account + "/" + item.id;
  item.file_name = "return-" + std::to_string(n) + ".pdf";
  item.file_size = 12'582'912;
  item.content_type = "application/pdf";
  item.checksum = "n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=";
  item.part_checksums.assign(3, item.checksum);
  model::Destination destination;
  destination.client_uuid = "2f1c5a7e-8d4b-4c1e-9a3f-6b2d8e7c1f40";
  destination.client_name = "Harlow & Sons";
  destination.folder_uuid = "c0ffee00-1234-4abc-8def-0123456789ab";
  destination.folder_name = "2024 Return";
  destination.destination = "folder";
  item.destination = destination;
  item.state = model::QueueState::Completed;
  item.session = "upload-session-" + std::to_string(n);
  for (std::uint64_t part = 1; part <= 3; ++part) item.parts.push_back({part, "\"9b2cf535f27731c974343645a3985328\""});
  item.web_url = "https://app.corvanta.com/files/" + item.id;
  return item;
}

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int items = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10'000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const std::string account(64, 'a');

  std::string pattern = (fs::temp_directory_path() / "corvanta-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path temp = pattern;

  int status = 0;
  {
    auto store = store::Store::open(temp / "data");
    if (!store) {
      std::fprintf(stderr, "open failed: %s\n", store.error().debug().c_str());
      status = 1;
    } else {
      std::vector<model::QueueItem> batch;
      for (int n = 0; n < items; ++n) batch.push_back(completed_item(n, account));
      if (auto inserted = store->insert_batch(batch); !inserted) {
        std::fprintf(stderr, "insert failed: %s\n", inserted.error().debug().c_str());
        status = 1;
      }
      std::vector<double> times;
      std::vector<double> cpu_times;  // less disturbed by other work on the machine
      for (int round = 0; status == 0 && round < rounds; ++round) {
        const auto started = Clock::now();
        const std::clock_t cpu_started = std::clock();
        auto listed = store->list(account);
        cpu_times.push_back(1000.0 * static_cast<double>(std::clock() - cpu_started) / CLOCKS_PER_SEC);
        times.push_back(milliseconds(Clock::now() - started));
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
        std::printf("processor time per listing (median): %.1f ms, %.1f%% of one core at one listing every 2 s\n",
                    cpu_median, cpu_median / 20.0);
      }
    }
  }
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return status;
}
