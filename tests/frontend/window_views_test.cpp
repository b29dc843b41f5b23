// The built page's main layout in the program's window: a signed-in account
// opens a recent Client and the file browser shows its folder, a workspace
// file with its editing pill and an upload on its way; the To file view
// lists a waiting PDF with the Client suggested from its name.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <memory>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "config/window.h"
#include "app/app/gtk_shell.h"
#include "embedded/icons.h"
#include "embedded/page.h"
#include "platform/webview/window.h"
#include "support/kept_window.h"

namespace {

using nlohmann::json;
using platform::webview::Reply;
using platform::webview::Window;
using platform::webview::WindowHandlers;
using platform::webview::WindowSettings;

// These ids tie the canned data together: the Client's appears in the snapshot and in the
// browse_clients reply, and the file's links the snapshot's edit to the row from browse_files.
// Changing one side alone would break the expected rows.
constexpr const char* client_uuid = "00000000-0000-4000-8000-000000000001";
constexpr const char* folder_uuid = "00000000-0000-4000-8000-000000000011";
constexpr const char* file_uuid = "00000000-0000-4000-8000-000000000021";

WindowSettings program_window() {
  return app::main_window_settings(app::build_context(embedded::page(), embedded::icons()), /*trace_page=*/true);
}

// The Client's top level: no folder uuid, and "root" as the destination. The upload and the edit's
// copy both point here, so the upload is expected among the rows seen on opening the Client.
json top_level() {
  return {{"client_uuid", client_uuid}, {"client_name", "Birch Harbor"}, {"folder_uuid", nullptr},
          {"folder_name", "Files"}, {"destination", "root"}};
}

// The expectations at the end are worked out from this data. The queue item has one entry in parts
// against four in part_checksums, so its progress bar should stand at 1/4, or 25%.
json snapshot() {
  return {{"account", {{"origin", "https://acme.corvanta.test"}, {"user_uuid", "6f1c1b8e-6c39-4d7a-9a55-0d2a4c0f7f11"},
                       {"tenant_id", "tenant-1"}, {"name", "Ann van der Berg"}, {"workspace_name", "Acme Accounting"}}},
          {"settings", {{"autostart", false},
                        {"recent_clients", json::array({{{"client_uuid", client_uuid}, {"client_name", "Birch Harbor"}}})},
                        {"watched_folders", json::array({{{"path", "/home/ann/Scans"}}})}}},
          {"queue", json::array({{{"id", "q1"}, {"file_name", "W-2 2024.pdf"}, {"state", "uploading"},
                                  {"destination", top_level()}, {"version_of", nullptr}, {"web_url", nullptr},
                                  {"parts", json::array({json::object()})},
                                  {"part_checksums", json::array({"a", "b", "c", "d"})}}})},
          {"edits", json::array({{{"id", "e1"}, {"file_uuid", file_uuid}, {"file_name", "Budget.xlsx"},
                                  {"state", "editing"}, {"closing", false}, {"pending_item", nullptr},
                                  {"copy_to", top_level()}}})},
          {"to_file", json::array({{{"id", "w1"}, {"file_name", "BirchHarbor_2024_Tax_Return.pdf"},
                                    {"file_size", 4096}, {"detected_at", 1765000000}}})},
          {"version", "0.1.11"},
          {"update", nullptr}};
}

// Each step reports what the page shows through the "report" command.
constexpr const char* report_main = R"js(
  window.__corvanta.invoke("report", {
    step: "main",
    clients: [...document.querySelectorAll("[data-section] li span.truncate")].map((e) => e.textContent.trim()),
    activity: document.querySelector("[data-activity-line]")?.textContent.trim() ?? null,
  });
)js";
// Birch Harbor is listed twice in the main layout; find takes the first button in document order.
// Without a match the click would throw, so answer runs this only after a report with Clients in
// it.
constexpr const char* open_client = R"js(
  [...document.querySelectorAll("[data-section] li button")].find((b) => b.textContent.includes("Birch Harbor")).click();
)js";
// Arriving rows are reported as name and pill, file rows as name, pill or null, and size. The
// argument is built before invoke is called, so a row lacking a required element throws, nothing
// is reported, and the next tick tries again. The bar's width is read from the inline style, which
// gives a percentage and not pixels.
constexpr const char* report_browser = R"js(
  window.__corvanta.invoke("report", {
    step: "browser",
    title: document.querySelector(".toolbar-title")?.textContent.trim() ?? null,
    folders: [...document.querySelectorAll("[data-row=folder]")].map((e) => e.textContent.trim()),
    arriving: [...document.querySelectorAll("[data-row=arriving]")].map((e) =>
      [e.querySelector("span.truncate").textContent.trim(), e.querySelector("[data-tone]").textContent.trim()]),
    files: [...document.querySelectorAll("[data-row=file]")].map((e) =>
      [e.querySelector("button").textContent.trim(), e.querySelector("[data-tone]")?.textContent.trim() ?? null,
       e.querySelector(".tabular-nums").textContent.trim()]),
    bar: document.querySelector("[data-progress] span")?.style.width ?? null,
  });
)js";
constexpr const char* open_to_file = R"js(
  document.querySelector("[data-testid=to-file]").click();
)js";
constexpr const char* report_to_file = R"js(
  window.__corvanta.invoke("report", {
    step: "to-file",
    rows: [...document.querySelectorAll("[data-row=to-file]")].map((e) => e.querySelector("button").textContent.trim()),
    suggested: [...document.querySelectorAll("[data-suggested]")].map((e) => e.textContent.trim()),
  });
)js";

// main, browser and to_file fill in that order, and look asks for the first one still empty. The
// struct lives on the test's stack while the timers and handlers work on it through its address.
struct ViewsRun {
  Window* window = nullptr;
  std::vector<std::string> violations;
  // Holds the arguments of each browse_clients call in order; the test checks only the last, which
  // is the search for the suggestion.
  std::vector<json> clients_queries;
  std::optional<json> main;
  std::optional<json> browser;
  std::optional<json> to_file;
  bool finished = false;
};

// While a screenshot is pending, browser is already set, so this asks for the To file report
// before that view is open. Such a report has no suggestion in it and answer drops it.
gboolean look(gpointer data) {
  auto* run = static_cast<ViewsRun*>(data);
  if (run->finished) return G_SOURCE_REMOVE;
  if (!run->main) run->window->run_script(report_main);
  else if (!run->browser) run->window->run_script(report_browser);
  else run->window->run_script(report_to_file);
  return G_SOURCE_CONTINUE;
}

// Ends a run that got stuck. The optional left empty then shows, through its ASSERT below, which
// view never appeared.
gboolean give_up(gpointer data) {
  static_cast<ViewsRun*>(data)->finished = true;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// With CORVANTA_SCREENSHOT naming a PNG file, the run also saves a picture of
// the window with the Client open (the one the README shows). Without a
// window manager the window sits at the screen's top left corner.
gboolean capture_then_continue(gpointer data) {
  auto* run = static_cast<ViewsRun*>(data);
  // The picture is cut from the root window, so it shows whatever is on the screen in that area;
  // this is why the window's position matters.
  GdkWindow* root = gdk_get_default_root_window();
  if (GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, 0, 0, config::window_width, config::window_height)) {
    GError* error = nullptr;
    // The variable is known to be set, since answer schedules this callback only when it is. A
    // failed save is recorded without stopping the run.
    if (!gdk_pixbuf_save(picture, std::getenv("CORVANTA_SCREENSHOT"), "png", &error, nullptr)) {
      ADD_FAILURE() << "the screenshot could not be saved: " << error->message;
      g_error_free(error);
    }
    // gdk_pixbuf_get_from_window hands over a new reference, which is released here.
    g_object_unref(picture);
  }
  // Runs with or without a picture, because the To file step is started from here when a
  // screenshot was asked for.
  run->window->run_script(open_to_file);
  return G_SOURCE_REMOVE;
}

// Stands in for the program: it serves fixed data to the browse commands, and each report that
// shows enough starts the next step.
void answer(ViewsRun& run, const std::string& command, const json& args, const Reply& reply) {
  if (command == "snapshot") return reply.value(snapshot());
  if (command == "browse_clients") {
    run.clients_queries.push_back(args);
    // The same Client is returned whatever the query or page. Its name also comes from the
    // snapshot's recent Clients, hence two entries in the main layout.
    return reply.value({{"data", json::array({{{"uuid", client_uuid}, {"name", "Birch Harbor"}}})}, {"next_page", nullptr}});
  }
  if (command == "browse_folders") {
    return reply.value({{"data", json::array({{{"uuid", folder_uuid}, {"name", "Tax"}, {"parent_uuid", nullptr}}})},
                        {"next_page", nullptr}});
  }
  if (command == "browse_files") {
    // The shape differs from the other two replies: files and next_page both sit inside data,
    // where browse_clients and browse_folders put next_page beside it.
    return reply.value({{"data", {{"files", json::array({{{"uuid", file_uuid}, {"name", "Budget.xlsx"}, {"size", 2048},
                                                          {"updated_at", nullptr}, {"locked", nullptr},
                                                          {"web_url", "https://acme.corvanta.test/f/1"}}})},
                                  {"next_page", nullptr}}}});
  }
  if (command != "report") return reply.failure("unexpected command " + command);
  reply.value(nullptr);
  const std::string step = args.value("step", "");
  // The list and the activity line may appear at different times, so a report with only one of
  // them is passed over and the next tick asks again.
  if (step == "main" && !args["clients"].empty() && !args["activity"].is_null()) {
    run.main = args;
    run.window->run_script(open_client);
  } else if (step == "browser" && !args["files"].empty() && !args["arriving"].empty()) {
    run.browser = args;
    // With a screenshot wanted, the view is left open for two seconds and capture_then_continue
    // opens the To file view; otherwise it is opened straight away.
    if (std::getenv("CORVANTA_SCREENSHOT")) g_timeout_add(2000, capture_then_continue, &run);
    else run.window->run_script(open_to_file);
  } else if (step == "to-file" && !args["suggested"].empty() && args["suggested"][0] != "") {
    // The suggestion's element can be there with no text yet, so an empty string counts as not
    // ready. The emptiness check comes first because [0] needs an element to read.
    run.to_file = args;
    run.finished = true;
    gtk_main_quit();
  }
}

class WindowViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display"; }
};

TEST_F(WindowViewsTest, OpensAClientAndTheToFileViewInTheBuiltPage) {
  ViewsRun run;
  WindowHandlers handlers;
  handlers.command = [&run](std::string command, json args, Reply reply) { answer(run, command, args, reply); };
  handlers.policy_violation = [&run](std::string violation) { run.violations.push_back(std::move(violation)); };
  run.window = test_support::kept(std::make_unique<Window>(program_window(), handlers));
  run.window->show();
  const guint poll = g_timeout_add(100, look, &run);
  const guint guard = g_timeout_add_seconds(60, give_up, &run);
  // Returns once answer has the last report or give_up has run; the checks come after it, since a
  // failed ASSERT leaves the test at once.
  gtk_main();
  g_source_remove(guard);
  if (!run.finished) g_source_remove(poll);

  EXPECT_EQ(run.violations, std::vector<std::string>{});
  ASSERT_TRUE(run.main) << "the main layout never showed its Clients";
  EXPECT_EQ((*run.main)["clients"], json::array({"Birch Harbor", "Birch Harbor"}));
  EXPECT_EQ((*run.main)["activity"], "Uploading 1 file");
  ASSERT_TRUE(run.browser) << "the file browser never showed its rows";
  EXPECT_EQ((*run.browser)["title"], "Birch Harbor");
  EXPECT_EQ((*run.browser)["folders"], json::array({"Tax"}));
  EXPECT_EQ((*run.browser)["arriving"], json::array({json::array({"W-2 2024.pdf", "Uploading"})}));
  EXPECT_EQ((*run.browser)["bar"], "25%");
  // The pill comes from edit e1, which carries this file's uuid and is in state "editing"; the
  // size is 2048 / 1024 = 2 KB.
  EXPECT_EQ((*run.browser)["files"], json::array({json::array({"Budget.xlsx", "Open", "2 KB"})}));
  ASSERT_TRUE(run.to_file) << "the To file view never suggested a Client";
  EXPECT_EQ((*run.to_file)["rows"], json::array({"BirchHarbor_2024_Tax_Return.pdf"}));
  EXPECT_EQ((*run.to_file)["suggested"], json::array({"Birch Harbor"}));
  ASSERT_FALSE(run.clients_queries.empty());
  // The search text is derived from the waiting file's name: BirchHarbor_2024_Tax_Return.pdf gives
  // "birch harbor", split at the inner capital, in lower case, without the year and the words
  // after it.
  EXPECT_EQ(run.clients_queries.back(), json({{"query", "birch harbor"}, {"page", 1}}));
}

}  // namespace
