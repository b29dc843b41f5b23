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
#include "store/store.h"

namespace {

namespace fs = std::filesystem;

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
    for (int n = 0; n < items; ++n) batch.push_back(completed_item(n, id));
    if (!store->insert_batch(batch)) return;

    int changed = 0;
    worker::Context context{
        .account = [&account]() -> model::Result<model::Account> { return account; },
        .notify = [](const std::string&, const std::string&) {},
        .changed = [&changed] { ++changed; },
        .wall_clock = [] { return std::uint64_t{1'700'000'000}; },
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
