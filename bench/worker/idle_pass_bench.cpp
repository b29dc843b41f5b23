// The processor time of one idle pass of the upload worker over an account
// whose queue holds many finished items (nothing is due, no network): what
// the program spends every 2 seconds for as long as it runs.
//
// Usage: bench_worker_idle [items (10000)] [rounds (20)]
// Goal: at most 20 ms of processor time per pass with 10,000 items.

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/worker/pass.h"
#include "bench_data.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;

struct NoProbe : open_files::OpenFiles {
  open_files::Presence presence(const std::filesystem::path&) override { return open_files::Presence::Unsure; }
};

double cpu_ms(std::clock_t started) { return 1000.0 * static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
  const int items = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10'000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  model::Account account;
  account.origin = "https://app.corvanta.com";
  account.user_uuid = "7d3f0c8e-2b1a-4e5f-9c6d-0a1b2c3d4e5f";
  account.tenant_id = "harlow";
  const std::string id = account.id();

  std::string pattern = (fs::temp_directory_path() / "corvanta-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path temp = pattern;
  int status = 1;
  [&] {
    auto store = store::Store::open(temp / "data");
    if (!store) return;
    std::vector<model::QueueItem> batch;
    for (int n = 0; n < items; ++n) batch.push_back(bench::completed_item(n, id));
    if (!store->insert_batch(batch)) return;

    int changed = 0;
    worker::Context context{
        .account = [&account]() -> model::Result<model::Account> { return account; },
        .notify = [](const std::string&, const std::string&) {},
        .changed = [&changed] { ++changed; },
        .wall_clock = [] { return std::uint64_t{1'700'000'000}; },
        .in_background = [](std::function<void()> job) { job(); },
    };
    NoProbe probe;
    worker::Worker worker(context, *store, probe, [] { return worker::Worker::Duration(0); });

    std::vector<double> pass_ms, list_ms;
    for (int round = 0; round < rounds; ++round) {
      std::clock_t started = std::clock();
      worker.pass();
      pass_ms.push_back(cpu_ms(started));
      started = std::clock();
      auto listed = store->list(id);
      list_ms.push_back(cpu_ms(started));
      if (!listed || listed->size() != static_cast<std::size_t>(items)) return;
    }
    if (changed != 0) return;  // an idle pass tells nothing
    std::sort(pass_ms.begin(), pass_ms.end());
    std::sort(list_ms.begin(), list_ms.end());
    std::printf("idle pass over %d finished items, %d rounds: processor time median %.1f ms (fastest %.1f, slowest %.1f; "
                "goal <= 20)\n",
                items, rounds, pass_ms[pass_ms.size() / 2], pass_ms.front(), pass_ms.back());
    std::printf("for comparison, a full listing of the queue: median %.1f ms\n", list_ms[list_ms.size() / 2]);
    status = 0;
  }();
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return status;
}
