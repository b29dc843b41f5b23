// The whole program (window, page, commands, upload worker, store) signed in
// to a fake workspace on the loopback interface with a long history: ITEMS
// finished uploads (10,000). Run under a display:
//
//   scripts/with-display.sh build/bench/app/bench_app_history upload [ITEMS]
//     One 3-part upload while the page follows it as it does (a Snapshot
//     after every change event): the longest time the main loop could not
//     take an event. Goal: at most 50 ms.
//   scripts/with-display.sh build/bench/app/bench_app_history idle [ITEMS] [SECONDS (60)]
//     The processor time the program spends idling with its window shown,
//     as a share of one core; the WebKit processes it started are shown
//     apart. Goal: below 0.5 %.
//
// The upload starts once the page has drawn the signed-in account and
// settled; the idle time is taken from 10 seconds after that.
#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app/linux_desktop.h"
#include "app/app/run.h"
#include "app/app/sign_in.h"
#include "app/app/updater.h"
#include "app/network/credential.h"
#include "app/worker/run.h"
#include "bench_data.h"
#include "model/account.h"
#include "model/json.h"
#include "spool/spool.h"
#include "statistics.h"
#include "store/store.h"
#include "support/fake_workspace.h"

namespace {

using bench::median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* client_uuid = "2f1c5a7e-8d4b-4c1e-9a3f-6b2d8e7c1f40";
constexpr const char* upload_uuid = "11111111-2222-4333-8444-555555555555";
constexpr std::uint64_t upload_bytes = 3 * 5 * 1024 * 1024 - 1024;

enum class Mode { Upload, Idle };

struct Bench {
  Mode mode = Mode::Upload;
  int items = 10'000;
  int idle_seconds = 60;
  fs::path temp;
  fs::path data;
  model::Account account;
  test_support::FakeWorkspace* fake = nullptr;

  bool page_ready = false;
  // The upload: when its first and last requests came.
  std::atomic<bool> started{false};
  std::atomic<bool> completed{false};
  Clock::time_point start_time;
  Clock::time_point complete_time;
  bool measuring = false;
  // The main loop's probe: the gaps between its ticks while measuring.
  gint64 last_tick = 0;
  std::vector<double> gaps_ms;
  std::vector<double> snapshot_ms;
  double cpu_at_start = 0;
  double webkit_cpu_at_start = 0;
};

Bench run;

double own_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void descendants(int pid, std::vector<int>& out) {
  std::error_code ignored;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
    std::ifstream children(task.path() / "children");
    for (int child; children >> child;) {
      out.push_back(child);
      descendants(child, out);
    }
  }
}

// The processor time of every process the program started (WebKit's).
double webkit_cpu_seconds() {
  std::vector<int> pids;
  descendants(getpid(), pids);
  double ticks = 0;
  for (int pid : pids) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may hold blanks and brackets.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
      if (n == 14 || n == 15) ticks += std::stod(field);
    }
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double largest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

[[noreturn]] void finish(int status) {
  std::fflush(stdout);
  std::error_code ignored;
  fs::remove_all(run.temp, ignored);
  // The window, WebKit and the fake workspace's threads are not taken down
  // one by one; WebKit's processes end with their connection.
  _exit(status);
}

gboolean tick(gpointer) {
  const gint64 now = g_get_monotonic_time();
  if (run.measuring && run.last_tick != 0) {
    run.gaps_ms.push_back(static_cast<double>(now - run.last_tick) / 1000.0);
  }
  run.last_tick = now;
  return G_SOURCE_CONTINUE;
}

void report_upload() {
  const double cpu = own_cpu_seconds() - run.cpu_at_start;
  const double webkit_cpu = webkit_cpu_seconds() - run.webkit_cpu_at_start;
  const auto upload_ms = std::chrono::duration<double, std::milli>(run.complete_time - run.start_time).count();
  const double longest = largest(run.gaps_ms);
  const auto over = std::count_if(run.gaps_ms.begin(), run.gaps_ms.end(), [](double gap) { return gap > 50; });
  std::printf("one 3-part upload with %d finished items in the history, the page following it:\n", run.items);
  std::printf("  upload %.0f ms; %zu Snapshots during it, answered in median %.1f ms, at most %.1f ms\n", upload_ms,
              run.snapshot_ms.size(), median(run.snapshot_ms), largest(run.snapshot_ms));
  std::printf("  longest main-loop stall %.1f ms (goal <= 50 ms: %s); %ld stalls over 50 ms\n", longest,
              longest <= 50 ? "met" : "missed", static_cast<long>(over));
  std::printf("  processor time from the upload's start until 3 s after its end: program %.2f s, WebKit %.2f s\n", cpu,
              webkit_cpu);
}

gboolean end_upload(gpointer) {
  run.measuring = false;
  report_upload();
  finish(0);
}

gboolean end_idle(gpointer) {
  const double cpu = own_cpu_seconds() - run.cpu_at_start;
  const double webkit_cpu = webkit_cpu_seconds() - run.webkit_cpu_at_start;
  const double share = 100.0 * cpu / run.idle_seconds;
  std::printf("idle with the window shown, %d finished items in the history, over %d s:\n", run.items,
              run.idle_seconds);
  std::printf("  program %.2f %% of a core (goal < 0.5 %%: %s); WebKit's processes %.2f %%\n", share,
              share < 0.5 ? "met" : "missed", 100.0 * webkit_cpu / run.idle_seconds);
  finish(0);
}

gboolean watch_upload(gpointer) {
  if (!run.completed) return G_SOURCE_CONTINUE;
  // The page's last Snapshots, after the completion, count too.
  g_timeout_add_seconds(3, end_upload, nullptr);
  return G_SOURCE_REMOVE;
}

// Queues the upload (a file of three parts, captured as adding files does);
// the worker takes it up on its next pass.
gboolean start_upload(gpointer) {
  auto store = store::Store::open(run.data);
  const fs::path file = run.temp / "Return 2024.pdf";
  if (!store || !bench::write_noise(file, upload_bytes)) {
    std::fprintf(stderr, "the upload could not be prepared\n");
    finish(1);
  }
  auto item = spool::capture(*store, run.account.id(), file);
  if (!item) {
    std::fprintf(stderr, "the upload could not be captured\n");
    finish(1);
  }
  item->destination = bench::completed_item(0, run.account.id()).destination;
  run.cpu_at_start = own_cpu_seconds();
  run.webkit_cpu_at_start = webkit_cpu_seconds();
  run.measuring = true;
  run.last_tick = 0;
  if (!store->insert(*item)) {
    std::fprintf(stderr, "the upload could not be queued\n");
    finish(1);
  }
  g_timeout_add(100, watch_upload, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean start_idle(gpointer) {
  run.cpu_at_start = own_cpu_seconds();
  run.webkit_cpu_at_start = webkit_cpu_seconds();
  g_timeout_add_seconds(run.idle_seconds, end_idle, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean give_up(gpointer) {
  std::fprintf(stderr, "the bench did not finish in time\n");
  finish(1);
}

void page_ready() {
  if (run.page_ready) return;
  run.page_ready = true;
  if (run.mode == Mode::Upload) {
    g_timeout_add_seconds(5, start_upload, nullptr);
  } else {
    g_timeout_add_seconds(10, start_idle, nullptr);
  }
}

struct SnapshotAnswered {
  double ms;
  bool signed_in;
};

gboolean note_snapshot(gpointer data) {
  const std::unique_ptr<SnapshotAnswered> answered(static_cast<SnapshotAnswered*>(data));
  if (run.measuring) run.snapshot_ms.push_back(answered->ms);
  if (answered->signed_in) page_ready();
  return G_SOURCE_REMOVE;
}

// The program's own commands, with each Snapshot timed from the page's call
// to its answer, and the first signed-in one taken as the mark that the
// page is drawn.
app::CommandHandler timed_commands(app::CommandHandler inner) {
  return [inner](app::Application& app, const std::string& name, const nlohmann::json& args,
                 app::Responder respond) {
    if (name != "snapshot") return inner(app, name, args, std::move(respond));
    const auto begin = Clock::now();
    return inner(app, name, args, [begin, respond](app::Reply reply) {
      auto* answered = new SnapshotAnswered{std::chrono::duration<double, std::milli>(Clock::now() - begin).count(),
                                            false};
      if (const auto* value = std::get_if<app::Value>(&reply)) {
        answered->signed_in = value->text().starts_with(R"({"account":{)");
      }
      g_idle_add(note_snapshot, answered);
      respond(std::move(reply));
    });
  };
}

std::string envelope(const nlohmann::json& data) { return nlohmann::json{{"data", data}}.dump(); }

void answer_the_workspace(test_support::FakeWorkspace& fake) {
  nlohmann::json parts = nlohmann::json::object();
  for (int n = 1; n <= 3; ++n) parts[std::to_string(n)] = fake.storage_url("/parts/" + std::to_string(n) + "?sig=x");
  const std::string started =
      envelope({{"uuid", upload_uuid}, {"status", "pending"}, {"transport", {{"parts", parts}}}});
  fake.on("POST", std::string("/api/v1/clients/") + client_uuid + "/uploads", [started](const auto&) {
    run.start_time = Clock::now();
    run.started = true;
    return test_support::Reply{.status = 201, .body = started};
  });
  const std::string completed = envelope(
      {{"uuid", upload_uuid}, {"status", "completed"}, {"file", {{"web_url", "https://workspace.test/f/1"}}}});
  fake.on("POST", std::string("/api/v1/uploads/") + upload_uuid + "/complete", [completed](const auto&) {
    run.complete_time = Clock::now();
    run.completed = true;
    return test_support::Reply{.body = completed};
  });
  fake.on("GET", "/api/v1/clients/browse", test_support::Reply{.body = R"({"data":[],"next_page":null})"});
}

// The history, the signed-in account and its token, as a long-used
// program leaves them.
bool sign_in_with_history() {
  auto store = store::Store::open(run.data);
  if (!store) return false;
  std::vector<model::QueueItem> items;
  for (int n = 0; n < run.items; ++n) items.push_back(bench::completed_item(n, run.account.id()));
  if (!store->insert_batch(items)) return false;
  if (!store->set("active_account", std::optional<model::Account>(run.account))) return false;
  auto credential = network::credential(run.account);
  return credential && credential->set_password("bench-token") && bench::checkpoint(run.data);
}

void set_home(const fs::path& home) {
  for (const char* folder : {"data", "config", "cache", "runtime"}) fs::create_directories(home / folder);
  fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  unsetenv("CORVANTA_TRACE_PAGE");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "upload";
  if (mode != "upload" && mode != "idle") {
    std::fprintf(stderr, "usage: bench_app_history upload|idle [items] [seconds]\n");
    return 2;
  }
  run.mode = mode == "upload" ? Mode::Upload : Mode::Idle;
  if (argc > 2) run.items = std::max(0, std::atoi(argv[2]));
  if (argc > 3) run.idle_seconds = std::max(1, std::atoi(argv[3]));

  std::string pattern = (fs::temp_directory_path() / "corvanta-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  run.temp = pattern;
  set_home(run.temp / "home");
  run.data = run.temp / "home" / "data" / "com.corvanta.desktop";

  // Never destroyed: the program's network client trusts it until the end.
  run.fake = new test_support::FakeWorkspace;
  run.account = {run.fake->origin(), "8d3f7a52-5c61-4c4e-9f0a-1b2c3d4e5f60", "tenant-1", "Ada", "Acme Accounting"};
  answer_the_workspace(*run.fake);
  if (!sign_in_with_history()) {
    std::fprintf(stderr, "the history could not be stored\n");
    finish(1);
  }

  if (run.mode == Mode::Upload) g_timeout_add_full(G_PRIORITY_HIGH, 1, tick, nullptr, nullptr);
  g_timeout_add_seconds(600, give_up, nullptr);

  // As the shipped program's main, without the update loop, which would only
  // be refused its host.
  auto taken = updates::Installation::current(argc, argv);
  const auto installation = taken ? std::move(taken).value() : updates::Installation{};
  auto updater = std::make_shared<app::Updater>(installation);
  app::Hooks hooks;
  hooks.background_tasks.push_back(worker::run);
  hooks.sign_in_link = app::complete_sign_in;
  hooks.commands = timed_commands(app::desktop_commands(updater, installation));
  // The program's arguments are its own: none.
  char* program_only[] = {argv[0], nullptr};
  app::run(1, program_only, std::move(hooks));
}
