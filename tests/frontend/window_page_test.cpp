// The built page in the program's window, driven as a user would: it loads
// under the served policy without a violation, shows the sign-in screen,
// signs in through the program's command and cannot reach the shell's
// commands outside its grants.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "app/app/gtk_shell.h"
#include "embedded/icons.h"
#include "embedded/page.h"
#include "platform/webview/window.h"
#include "support/kept_window.h"

namespace {

using platform::webview::Reply;
using platform::webview::Window;
using platform::webview::WindowHandlers;
using platform::webview::WindowSettings;

// The settings come from app::build_context and app::main_window_settings, not from values written
// here, so the policy and colour checks below judge whatever those two functions produce.
WindowSettings program_window() {
  return app::main_window_settings(app::build_context(embedded::page(), embedded::icons()), /*trace_page=*/true);
}

// Scripts the test runs in the page; each reports through the "report" command.
constexpr const char* report_screen = R"js(
  window.__corvanta.invoke("report", {
    step: "screen",
    heading: document.querySelector("h1")?.textContent ?? null,
    status: [...document.querySelectorAll("[role=status]")].map((e) => e.textContent.trim()),
    alerts: [...document.querySelectorAll("[role=alert]")].map((e) => e.textContent.trim()),
    font: getComputedStyle(document.body).fontFamily,
    background: getComputedStyle(document.documentElement).backgroundColor,
    text: getComputedStyle(document.querySelector("h1") ?? document.body).color,
  });
)js";
// There is no null check on the button, so this may only run once the sign-in heading has been
// reported; handle keeps that order.
constexpr const char* press_sign_in = R"js(
  document.querySelector("form button[type=submit]").click();
)js";
// Both outcomes report step "acl", one with a value and one with a failure, so the run ends at
// once either way and the final comparison tells them apart.
constexpr const char* call_outside_grants = R"js(
  window.__corvanta.invoke("shell:dialog.open", { multiple: true }).then(
    (value) => window.__corvanta.invoke("report", { step: "acl", value }),
    (failure) => window.__corvanta.invoke("report", { step: "acl", failure }));
)js";

// Shared by the timers and the window's handlers through its address. The optionals double as
// progress marks: screen, sign_in_args, after_sign_in and acl fill in that order, and handle reads
// them to choose the next script.
struct PageRun {
  Window* window = nullptr;
  std::vector<std::string> violations;
  std::vector<std::string> commands;
  std::optional<nlohmann::json> sign_in_args;
  std::optional<nlohmann::json> screen;
  std::optional<nlohmann::json> after_sign_in;
  std::optional<nlohmann::json> acl;
  // Set by success and by the timeout alike, so it only means the loop was told to quit; the
  // optionals show how far the run got.
  bool finished = false;
};

// The page renders in its own time, so the report is asked for again on each tick and handle
// ignores those that come too early.
gboolean look_at_screen(gpointer data) {
  auto* run = static_cast<PageRun*>(data);
  if (run->finished) return G_SOURCE_REMOVE;
  run->window->run_script(report_screen);
  return G_SOURCE_CONTINUE;
}

gboolean give_up(gpointer data) {
  static_cast<PageRun*>(data)->finished = true;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// Plays the program's side of the page's commands and moves the test on. A null account in the
// snapshot is the signed-out state from which the sign-in heading is awaited.
void handle(PageRun& run, const std::string& command, const nlohmann::json& args, const Reply& reply) {
  run.commands.push_back(command);
  if (command == "snapshot") {
    reply.value({{"account", nullptr},
                 {"settings", {{"autostart", false}, {"recent_clients", nlohmann::json::array()},
                               {"watched_folders", nlohmann::json::array()}}},
                 {"queue", nlohmann::json::array()},
                 {"edits", nlohmann::json::array()},
                 {"to_file", nlohmann::json::array()},
                 {"version", "0.1.11"},
                 {"update", nullptr}});
    return;
  }
  if (command == "sign_in") {
    run.sign_in_args = args;
    reply.value(nullptr);
    return;
  }
  if (command != "report") {
    reply.failure("unexpected command " + command);
    return;
  }
  // Answered before the content is judged, so a report that is then ignored still gets its reply.
  reply.value(nullptr);
  const std::string step = args.value("step", "");
  // Reading a const json with [] requires the key to exist, which is why report_screen sends null
  // for a missing heading. Checking run.screen makes the click happen once, though reports keep
  // coming.
  if (step == "screen" && !run.screen && args["heading"] == "Sign in to Corvanta") {
    run.screen = args;
    run.window->run_script(press_sign_in);
  } else if (step == "screen" && run.sign_in_args && !run.after_sign_in &&
             !args["status"].empty()) {
    // Only a status seen after sign_in was called counts, and only the first one, so the call
    // outside the grants is made once.
    run.after_sign_in = args;
    run.window->run_script(call_outside_grants);
  } else if (step == "acl") {
    run.acl = args;
    run.finished = true;
    gtk_main_quit();
  }
}

class WindowPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The page keeps its light colours whatever the desktop's theme.
    g_setenv("GTK_THEME", "Adwaita:dark", TRUE);
    // GTK reads GTK_THEME while it initialises, so the variable has to be set before this call.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  }
};

TEST_F(WindowPageTest, SignsInFromTheBuiltPageUnderItsPolicy) {
  PageRun run;
  WindowHandlers handlers;
  handlers.command = [&run](std::string command, nlohmann::json args, Reply reply) {
    handle(run, command, args, reply);
  };
  handlers.policy_violation = [&run](std::string violation) { run.violations.push_back(std::move(violation)); };
  // run.window has to be set before gtk_main starts, because look_at_screen and handle use it
  // unchecked.
  run.window = test_support::kept(std::make_unique<Window>(program_window(), handlers));
  run.window->show();
  const guint poll = g_timeout_add(100, look_at_screen, &run);
  const guint guard = g_timeout_add_seconds(60, give_up, &run);
  // Blocks here while timers and handlers run on this thread, until handle or give_up quits the
  // loop.
  gtk_main();
  g_source_remove(guard);
  if (!run.finished) g_source_remove(poll);

  EXPECT_EQ(run.violations, std::vector<std::string>{});
  ASSERT_TRUE(run.screen) << "the sign-in screen never showed";
  EXPECT_EQ((*run.screen)["alerts"], nlohmann::json::array()) << run.screen->dump();
  EXPECT_NE((*run.screen)["font"].get<std::string>().find("Inter"), std::string::npos);
  // White although SetUpTestSuite asked for a dark theme.
  EXPECT_EQ((*run.screen)["background"], "rgb(255, 255, 255)");
  EXPECT_EQ((*run.screen)["text"], "rgb(17, 24, 39)");
  ASSERT_TRUE(run.sign_in_args) << "the sign-in command was never called";
  // The form was submitted untouched, so the origin is the one the page filled in by itself.
  EXPECT_EQ(*run.sign_in_args, nlohmann::json({{"origin", config::default_workspace}}));
  ASSERT_TRUE(run.after_sign_in);
  EXPECT_EQ((*run.after_sign_in)["status"], nlohmann::json::array({"Finish signing in in your browser."}));
  // By now the page's subscriptions went through the granted shell commands.
  EXPECT_EQ((*run.after_sign_in)["alerts"], nlohmann::json::array()) << run.after_sign_in->dump();
  ASSERT_TRUE(run.acl);
  // The whole object is compared, so a call that went through, which reports a value instead,
  // fails here too.
  EXPECT_EQ(*run.acl, nlohmann::json({{"step", "acl"}, {"failure", R"(Command "shell:dialog.open" not allowed by ACL)"}}));
  EXPECT_NE(std::find(run.commands.begin(), run.commands.end(), "snapshot"), run.commands.end());
}

}  // namespace
