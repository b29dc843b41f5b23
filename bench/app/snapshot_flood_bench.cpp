// A flood of Snapshot calls from page script that never fetches the answers,
// against the whole program (the testbed: window, page, commands, upload
// worker, store) signed in to the fake workspace with a history of ITEMS
// (10,000) finished uploads. It measures the resident memory of the
// program's process: at idle, at its peak during the flood, and each 10
// seconds after the last call was answered until SECONDS (60) have passed.
// Goal: a peak at most a few hundred MB above idle, and within 50 MB of idle
// again a minute after. Calls that fail are counted by their text.
//
//   scripts/with-display.sh build/bench/app/bench_app_snapshot_flood [CALLS (60)] [ITEMS] [SECONDS]
//
// The idle figure is taken once the page has drawn the signed-in account and
// settled for 10 seconds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_data.h"
#include "model/account.h"
#include "store/store.h"
#include "support/fake_workspace.h"
#include "support/temp_dir.h"
#include "testbed/config.h"
#include "testbed/file_keychain.h"
#include "testbed/testbed_run.h"
#include "testbed/web_driver.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The resident memory of process `pid` in MB; 0 once it has gone.
double resident_mb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Samples a process's resident memory every 50 ms and keeps the largest.
class PeakWatch {
 public:
  explicit PeakWatch(int pid) : pid_(pid), thread_([this] { watch(); }) {}
  ~PeakWatch() {
    done_ = true;
    thread_.join();
  }
  double peak() const { return peak_; }

 private:
  void watch() {
    while (!done_) {
      const double now = resident_mb(pid_);
      if (now > peak_) peak_ = now;
      std::this_thread::sleep_for(50ms);
    }
  }

  const int pid_;
  std::atomic<bool> done_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

// Signed in with a long history, as a long-used program leaves its store and
// keychain.
bool sign_in_with_history(const testbed::TestbedRun& bed, const fs::path& keychain, const model::Account& account,
                          int items) {
  auto store = store::Store::open(bed.data_folder());
  if (!store) return false;
  std::vector<model::QueueItem> history;
  for (int n = 0; n < items; ++n) history.push_back(bench::completed_item(n, account.id()));
  if (!store->insert_batch(history)) return false;
  if (!store->set("active_account", std::optional<model::Account>(account))) return false;
  testbed::FileKeychain file(keychain);
  return file.write({"com.corvanta.desktop", account.id()}, "bench-token").ok() && bench::checkpoint(bed.data_folder());
}

// Sends `arguments[0]` Snapshot calls at once, as page script can, and counts
// their answers in `window.flood` without ever fetching a parked one.
constexpr const char* flood_script = R"(
  const handler = window.webkit.messageHandlers.corvanta;
  const flood = { answered: 0, parked: 0, failed: 0, failures: [] };
  window.flood = flood;
  for (let n = 0; n < arguments[0]; n++) {
    handler.postMessage(JSON.stringify({ command: "snapshot", args: {} })).then(
      (reply) => {
        flood.answered++;
        if (typeof reply === "number") flood.parked++;
      },
      (error) => {
        flood.failed++;
        const text = String(error && error.message ? error.message : error);
        const seen = flood.failures.find((failure) => failure.text === text);
        if (seen) seen.count++;
        else flood.failures.push({ text, count: 1 });
      });
  }
  return true;
)";

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const int items = argc > 2 ? std::max(0, std::atoi(argv[2])) : 10'000;
  const int after_seconds = argc > 3 ? std::max(10, std::atoi(argv[3])) : 60;

  test_support::TempDir temp;
  test_support::FakeWorkspace fake;
  fake.on("GET", "/api/v1/clients/browse", test_support::Reply{.body = R"({"data":[],"next_page":null})"});
  testbed::TestbedRun bed(temp.path(), fake, /*automation=*/true);
  const model::Account account{fake.origin(), "8d3f7a52-5c61-4c4e-9f0a-1b2c3d4e5f60", "tenant-1", "Ada",
                               "Acme Accounting"};
  if (!sign_in_with_history(bed, temp.path() / "keychain.json", account, items)) {
    std::fprintf(stderr, "the history could not be stored\n");
    return 1;
  }
  // Tracing would write every answer to standard error.
  auto environment = bed.environment();
  environment.erase("CORVANTA_TRACE_PAGE");

  int status = 0;
  try {
    testbed::WebDriver driver(testbed::program(), {"--automation"}, environment, testbed::browser_name);
    const auto drawn = driver.wait_for("return document.body !== null && document.body.innerText.includes(arguments[0]);",
                                       nlohmann::json::array({account.workspace_name}), 120s);
    const auto programs = bed.running();
    if (!drawn || programs.size() != 1) {
      std::fprintf(stderr, "the page never showed the signed-in account\n%s\n", driver.driver_output().c_str());
      return 1;
    }
    const int pid = programs.front();
    std::this_thread::sleep_for(10s);
    const double idle = resident_mb(pid);

    PeakWatch watch(pid);
    const auto start = Clock::now();
    driver.run(flood_script, nlohmann::json::array({calls}));
    const auto ended = driver.wait_for("return window.flood.answered + window.flood.failed >= arguments[0];",
                                       nlohmann::json::array({calls}), 900s);
    const auto answered_at = Clock::now();
    if (!ended) {
      std::fprintf(stderr, "the calls were not all answered\n");
      status = 1;
    }
    const auto flood = driver.run("return window.flood;");
    std::vector<double> afterwards;
    for (int second = 10; second <= after_seconds; second += 10) {
      std::this_thread::sleep_until(answered_at + std::chrono::seconds(second));
      afterwards.push_back(resident_mb(pid));
    }

    std::printf("%d Snapshot calls, never fetched, with %d finished items in the history:\n", calls, items);
    std::printf("  answered %d (%d of them parked for the page to fetch), failed %d, all within %.1f s\n",
                flood.value("answered", 0), flood.value("parked", 0), flood.value("failed", 0),
                std::chrono::duration<double>(answered_at - start).count());
    for (const auto& failure : flood.value("failures", nlohmann::json::array())) {
      std::printf("    %d failed with \"%s\"\n", failure.value("count", 0), failure.value("text", "").c_str());
    }
    const double peak = std::max(watch.peak(), idle);
    std::printf("  resident memory of the program: idle %.0f MB, peak %.0f MB (+%.0f MB)\n", idle, peak, peak - idle);
    std::printf("  after the last answer:");
    for (std::size_t n = 0; n < afterwards.size(); ++n) {
      std::printf(" %zu s %.0f MB (%+.0f)%s", (n + 1) * 10, afterwards[n], afterwards[n] - idle,
                  n + 1 < afterwards.size() ? "," : "\n");
    }
    const double last = afterwards.empty() ? peak : afterwards.back();
    std::printf("  goal: back within 50 MB of idle after %d s: %s\n", after_seconds,
                last - idle <= 50 ? "met" : "missed");
    driver.end();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "the bench failed: %s\n", failure.what());
    status = 1;
  }
  bed.end_programs();
  return status;
}
