// The page loads the snapshot after every change event, and the snapshot
// reads the account's whole history; this measures one
// snapshot of a long-used account: ITEMS queue items, 50 editing copies and
// 200 PDFs waiting to be filed. Goals: at most 5 ms with 1,000 items and
// 30 ms with 10,000.
//
// Usage: bench_commands_snapshot [rounds (30)] [items (1000)]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/commands/snapshot.h"
#include "bench_data.h"
#include "model/account.h"
#include "model/edit_session.h"
#include "model/watched_file.h"
#include "statistics.h"
#include "store/settings.h"
#include "store/store.h"
#include "watched/filing.h"

namespace {

using bench::median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A desktop that does nothing: the snapshot asks none of it.
class QuietDesktop final : public commands::Desktop {
 public:
  void show() override {}
  void notify(const std::string&, const std::string&) override {}
  void emit(std::string_view, const nlohmann::json&) override {}
  model::Status open_address(const std::string&) override { return {}; }
  model::Result<std::vector<commands::PickedFile>> choose_files(const commands::FilePick&) override {
    return std::vector<commands::PickedFile>{};
  }
  model::Result<std::optional<commands::PickedFile>> choose_folder() override {
    return std::optional<commands::PickedFile>();
  }
  model::Status open_file(const fs::path&) override { return {}; }
  model::Status reveal(const fs::path&) override { return {}; }
  std::optional<fs::path> documents_folder() override { return std::nullopt; }
  model::Status set_autostart(bool) override { return {}; }
  model::Status restart() override { return {}; }
};

// Owns the store, the account and the desktop for one run. The spawn methods run their job on the
// calling thread before they return, so any work handed to them is finished, and counted in the
// caller's time, when control comes back.
class BenchHost final : public commands::Host {
 public:
  BenchHost(store::Store store, model::Account account) : store_(std::move(store)), account_(std::move(account)) {}
  commands::Desktop& desktop() override { return desktop_; }
  // Hands out a reference to the member, so it is valid only while this host lives.
  const store::Store& store() override { return store_; }
  model::Result<model::Account> account() override { return account_; }
  void clear_account() override {}
  // The lock moves out to the caller, who holds the turn until that lock is destroyed. The mutex
  // is not recursive: a job run inline while its caller holds the turn must not ask for it again.
  std::unique_lock<std::mutex> sign_in_turn() override { return std::unique_lock(turn_); }
  bool take_dropped(const std::vector<fs::path>&) override { return false; }
  model::Status begin_sign_in(std::string_view) override { return {}; }
  std::string version() override { return "0.1.11"; }
  std::optional<std::string> waiting_update() override { return std::nullopt; }
  model::Result<std::optional<std::string>> fetch_update() override { return std::optional<std::string>(); }
  model::Result<bool> install_update() override { return false; }
  void log_failure(const std::string&, const model::Error&) override {}
  void spawn(std::function<void()> task) override { task(); }
  bool spawn_blocking(std::function<void()> job) override {
    job();
    return true;
  }
  // The second callback is dropped without being called; the return value reports the job as
  // accepted.
  bool spawn_network(std::function<void()> job, std::function<void()>) override {
    job();
    return true;
  }
  bool spawn_dialog(std::function<void()> job) override {
    job();
    return true;
  }

 private:
  QuietDesktop desktop_;
  store::Store store_;
  model::Account account_;
  std::mutex turn_;
};

// There are only two steps: 1,000 items or fewer get 5 ms, and anything above, even 1,001, gets 30
// ms.
double goal_ms(int items) { return items <= 1000 ? 5.0 : 30.0; }

// Writes the three kinds of records for one account and stops at the first write that fails. The
// count must be at least 1, because every edit borrows the destination of the first item; main
// raises smaller arguments to 1.
bool fill(const store::Store& store, const std::string& account, int count) {
  std::vector<model::QueueItem> items;
  for (int n = 0; n < count; ++n) items.push_back(bench::completed_item(n, account));
  if (!store.insert_batch(items)) return false;
  for (int n = 0; n < 50; ++n) {
    model::EditSession edit;
    edit.id = "edit-" + std::to_string(n);
    edit.account = account;
    // Starting from a twelve-digit number keeps the last group of the UUID at full length without
    // padding: n = 7 gives 100000000007.
    edit.file_uuid = "0a1b2c3d-4e5f-4607-8819-" + std::to_string(100000000000 + n);
    edit.file_name = "Workpaper " + std::to_string(n) + ".xlsx";
    // Only the path is recorded; no file is created here. The same holds for the PDFs below.
    edit.local_path = store.directory() / "editing" / account / edit.id / edit.file_name;
    edit.base_version = 3;
    edit.synced_checksum = std::string(64, 'b');
    edit.state = model::EditState::Editing;
    edit.copy_to = *items[0].destination;
    if (!store.put_edit(account, edit.id, edit)) return false;
  }
  for (int n = 0; n < 200; ++n) {
    const std::string id = "watched-" + std::to_string(n);
    const fs::path path = "/home/user/Scans/Statement " + std::to_string(n) + ".pdf";
    model::WatchedFile file{id, account, path, path.filename().string(), 120'000, 1'700'000'000'000'000'000ull,
                              1'700'000'000, model::WatchedState::ToFile, std::nullopt};
    if (!store.put_watched(account, id, path, file)) return false;
  }
  // Comes after the last write, so that it covers all the records, and its result decides whether
  // the fill succeeded.
  return bench::checkpoint(store.directory());
}

// Milliseconds as a double, so fractions are kept: 1,250 microseconds come back as 1.25.
double since(Clock::time_point started) {
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// Each kind of round runs on its own, so that one does not leave the heap
// and the caches as the other would not find them.
int measure(BenchHost& host, const std::string& id, int rounds, int items) {
  const auto& store = host.store();
  std::vector<double> times;
  std::vector<double> cpu_times;  // less disturbed by other work on the machine
  std::size_t size = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto started = Clock::now();
    // Taken inside the wall-clock span, which therefore also holds the two small readings of the
    // processor clock.
    const std::clock_t cpu_started = std::clock();
    auto written = commands::write_snapshot(host);
    // Ticks become milliseconds: with 1,000,000 ticks per second, 4,200 ticks give 4.2. The clock
    // counts the whole process, so the work of other threads would be included.
    cpu_times.push_back(1000.0 * static_cast<double>(std::clock() - cpu_started) / CLOCKS_PER_SEC);
    // Read while the result is still alive, so the time to free the snapshot is not counted.
    times.push_back(since(started));
    if (!written) {
      std::fprintf(stderr, "snapshot failed\n");
      return 1;
    }
    // The last round's size stands for all of them in the report, and it sizes the buffer of the
    // next measurement.
    size = written->size();
  }

  // What the snapshot must do in any case: step through the queue's rows
  // and copy their texts out.
  std::vector<double> floor;
  for (int round = 0; round < rounds; ++round) {
    std::string texts;
    // Reserved before the clock starts, so that growing the string is not timed as long as the
    // texts fit into the size of a snapshot.
    texts.reserve(size);
    const auto started = Clock::now();
    const bool read = store
                          .list_texts(id,
                                      [&texts](std::string_view text) -> model::Status {
                                        texts.append(text);
                                        return {};
                                      })
                          .ok();
    floor.push_back(since(started));
    if (!read) return 1;
  }

  // The records read whole, as the snapshot once read them.
  std::vector<double> reads;
  // At most ten rounds, whatever was asked for: 30 become 10, while 4 stay 4.
  for (int round = 0; round < std::min(rounds, 10); ++round) {
    const auto started = Clock::now();
    // The four results are temporaries that die at the end of this statement, so freeing the
    // decoded records is part of the time. A failed read skips those after it, and the round then
    // ends the run.
    const bool read = store::settings(store, id).ok() && store.list(id).ok() && store.edits(id).ok() &&
                      watched::to_file(store, id).ok();
    reads.push_back(since(started));
    if (!read) return 1;
  }

  std::sort(times.begin(), times.end());
  // Sorting put the fastest first and the slowest last. With an even count this takes the upper of
  // the two middle values: of 30 rounds, the 16th fastest.
  const double middle = times[times.size() / 2];
  const double goal = goal_ms(items);
  // A missed goal is only printed; the function still returns 0, and 1 is kept for reads that
  // fail.
  std::printf("snapshot of %d items, 50 edits, 200 to file (%zu bytes), %d rounds: median %.1f ms, "
              "fastest %.1f ms, slowest %.1f ms (goal <= %.0f ms: %s)\n",
              items, size, rounds, middle, times.front(), times.back(), goal, middle <= goal ? "met" : "missed");
  std::printf("processor time per snapshot: median %.1f ms\n", median(cpu_times));
  std::printf("the queue's rows stepped through and their texts copied, nothing else: median %.1f ms\n",
              median(floor));
  std::printf("the four store reads decoding every record: median %.1f ms\n", median(reads));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 1. At least one round is needed, since
  // the report indexes into the sorted times.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const int items = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
  const model::Account account{"https://acme.example", "8d3f7a52-5c61-4c4e-9f0a-1b2c3d4e5f60", "tenant-1", "Ada",
                               "Acme Accounting"};

  std::string pattern = (fs::temp_directory_path() / "corvanta-bench-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's in place, so it needs a writable buffer, and
  // the path must be built from it afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path temp = pattern;

  int status = 0;
  {
    // The inner block ends the life of the store, and of the host it is moved into, before the
    // folder beneath them is deleted.
    auto store = store::Store::open(temp / "data");
    // Filling and measuring must use the same account id, or the snapshot would be timed against
    // other rows than those written.
    if (!store || !fill(*store, account.id(), items)) {
      std::fprintf(stderr, "the bench data could not be stored\n");
      status = 1;
    } else {
      BenchHost host(std::move(store).value(), account);
      status = measure(host, account.id(), rounds, items);
    }
  }
  std::error_code ignored;
  // Reached after failures too. The error code overload does not throw, and a folder that cannot
  // be deleted leaves the exit status as it was.
  fs::remove_all(temp, ignored);
  return status;
}
