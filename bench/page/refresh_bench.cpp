// The file browser's refresh in the program's window: a folder of 2,000
// files with 200 uploads arriving. Each round sends "desktop:changed"; the
// page fetches the Snapshot (one upload has moved on; the queue and editing
// lists are rebuilt, as every Snapshot does) and the bench takes the time from
// the event to the upload's bar changing in the page, and to the frame that
// shows it. The first rounds, which draw the list, are not counted. Goal: at
// most 50 ms per refresh.
//
//   scripts/with-display.sh build/bench/page/bench_page_refresh [ROUNDS]
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app/gtk_shell.h"
#include "embedded/icons.h"
#include "embedded/page.h"
#include "platform/webview/window.h"

namespace {

using nlohmann::json;
using platform::webview::Reply;
using platform::webview::Window;
using platform::webview::WindowHandlers;
using platform::webview::WindowSettings;

const int file_count = std::getenv("CORVANTA_BENCH_FILES") ? std::atoi(std::getenv("CORVANTA_BENCH_FILES")) : 2000;
constexpr int upload_count = 200;
constexpr int warm_up_rounds = 3;
constexpr const char* client_uuid = "00000000-0000-4000-8000-000000000001";

WindowSettings program_window() {
  return app::main_window_settings(app::build_context(embedded::page(), embedded::icons()), /*trace_page=*/false);
}

json snapshot(int round) {
  json destination = {{"client_uuid", client_uuid}, {"client_name", "Birch Harbor"}, {"folder_uuid", nullptr},
                      {"folder_name", "Files"}, {"destination", "root"}};
  json queue = json::array();
  for (int n = 0; n < upload_count; ++n) {
    // The newest upload (listed first on the page) gains a part each round.
    const int parts = n == upload_count - 1 ? 1 + round % 7 : 1;
    queue.push_back({{"id", "q" + std::to_string(n)}, {"file_name", "Upload " + std::to_string(n) + ".pdf"},
                     {"state", "uploading"}, {"destination", destination}, {"version_of", nullptr},
                     {"web_url", nullptr}, {"parts", json(std::vector<json>(parts, json::object()))},
                     {"part_checksums", json(std::vector<std::string>(8, "c"))}});
  }
  return {{"account", {{"origin", "https://acme.corvanta.test"}, {"user_uuid", "6f1c1b8e-6c39-4d7a-9a55-0d2a4c0f7f11"},
                       {"tenant_id", "tenant-1"}, {"name", "Ann van der Berg"}, {"workspace_name", "Acme Accounting"}}},
          {"settings", {{"autostart", false},
                        {"recent_clients", json::array({{{"client_uuid", client_uuid}, {"client_name", "Birch Harbor"}}})},
                        {"watched_folders", json::array()}}},
          {"queue", queue},
          {"edits", json::array()},
          {"to_file", json::array()},
          {"version", "0.1.11"},
          {"update", nullptr}};
}

json files_page() {
  json files = json::array();
  for (int n = 0; n < file_count; ++n) {
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-9000-%012d", n);
    files.push_back({{"uuid", uuid}, {"name", "Document " + std::to_string(n) + ".pdf"}, {"size", 1000 + n},
                     {"updated_at", 1765000000 + n}, {"locked", nullptr}, {"web_url", "https://acme.corvanta.test/f"}});
  }
  return {{"data", {{"files", files}, {"next_page", nullptr}}}};
}

// Runs again on every poll, so it declares nothing in the page's global scope.
constexpr const char* open_client_when_ready = R"js({
  const recent = document.querySelector("[data-section] li button");
  if (recent && !document.querySelector("[data-row=arriving]")) recent.click();
  // The list draws only the rows in view: its scroll height tells that all have come.
  const list = document.querySelector("[data-list-viewport]");
  window.__corvanta.invoke("report", { step: "rows", height: list ? list.scrollHeight : 0 });
})js";

// Times each refresh inside the page: from the event to the bar's change in
// the document, and on to the end of the next frame, which shows it (style,
// layout and paint of the changed list included).
constexpr const char* start_timing = R"js(
  const bar = document.querySelector("[data-progress] span");
  let sent = 0;
  window.__corvanta.listen("desktop:changed", () => { sent = performance.now(); });
  new MutationObserver(() => {
    if (!sent) return;
    const start = sent;
    const updated = performance.now() - start;
    sent = 0;
    requestAnimationFrame(() => setTimeout(() => {
      window.__corvanta.invoke("report", { step: "refresh", updated, shown: performance.now() - start });
    }));
  }).observe(bar, { attributes: true });
  window.__corvanta.invoke("report", { step: "timing" });
)js";

struct Bench {
  Window* window = nullptr;
  json files;
  int rounds = 30;
  int round = 0;
  bool timing = false;
  std::vector<double> updated;
  std::vector<double> shown;
};

gboolean poll(gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  if (bench->timing) return G_SOURCE_REMOVE;
  bench->window->run_script(open_client_when_ready);
  return G_SOURCE_CONTINUE;
}

gboolean next_round(gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  bench->round += 1;
  bench->window->emit("desktop:changed", nullptr);
  return G_SOURCE_REMOVE;
}

void answer(Bench& bench, const std::string& command, const json& args, const Reply& reply) {
  if (std::getenv("CORVANTA_BENCH_TRACE") && command != "report") std::fprintf(stderr, "command %s\n", command.c_str());
  if (command == "snapshot") return reply.value(snapshot(bench.round));
  if (command == "browse_clients") return reply.value({{"data", json::array()}, {"next_page", nullptr}});
  if (command == "browse_folders") return reply.value({{"data", json::array()}, {"next_page", nullptr}});
  if (command == "browse_files") return reply.value(bench.files);
  if (command != "report") return reply.failure("unexpected command " + command);
  reply.value(nullptr);
  const std::string step = args.value("step", "");
  if (std::getenv("CORVANTA_BENCH_TRACE")) std::fprintf(stderr, "report %s\n", args.dump().c_str());
  // Rows are 2.25rem (36 px) high.
  if (step == "rows" && !bench.timing && args.value("height", 0) >= (file_count + upload_count) * 36) {
    bench.timing = true;
    bench.window->run_script(start_timing);
  } else if (step == "timing") {
    g_timeout_add(100, next_round, &bench);
  } else if (step == "refresh") {
    if (bench.round > warm_up_rounds) {
      bench.updated.push_back(args.value("updated", 0.0));
      bench.shown.push_back(args.value("shown", 0.0));
    }
    if (bench.round >= bench.rounds + warm_up_rounds) gtk_main_quit();
    else g_timeout_add(100, next_round, &bench);
  }
}

void print_times(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("  %s: median %.1f ms, min %.1f ms, max %.1f ms\n", what, times[times.size() / 2], times.front(),
              times.back());
}

gboolean give_up(gpointer) {
  std::fprintf(stderr, "the page did not finish its rounds\n");
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "needs a display\n");
    return 1;
  }
  Bench bench;
  bench.files = files_page();
  if (argc > 1) bench.rounds = std::max(1, std::atoi(argv[1]));
  WindowHandlers handlers;
  handlers.command = [&bench](std::string command, json args, Reply reply) { answer(bench, command, args, reply); };
  bench.window = new Window(program_window(), handlers);
  bench.window->show();
  g_timeout_add(200, poll, &bench);
  g_timeout_add_seconds(300, give_up, nullptr);
  gtk_main();
  if (bench.shown.empty()) return 1;
  std::printf("file browser refresh, %d files, %d uploads, %zu rounds (goal <= 50 ms)\n", file_count, upload_count,
              bench.shown.size());
  print_times("list updated", bench.updated);
  print_times("list shown", bench.shown);
  return 0;
}
