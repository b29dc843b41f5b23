/*
 * Loads embedded pages in real windows and checks what passes between page and program: answers,
 * events, refusals and the content policy, and which scheduling policy the process's threads end
 * up with. In each test a command handler writes to locals of the test, sets a flag and quits the
 * main loop; the assertions run once the loop has returned. If the page stays silent, a timer ends
 * the loop instead and the unset value makes the test fail. GTK must be initialised, with a
 * display, before a window is made.
 */
#include "platform/webview/window.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/grants.h"
#include "config/window.h"
#include "embedded/page.h"
#include "embedded/probe_page.h"
#include "support/kept_window.h"

namespace {

using platform::webview::Reply;
using platform::webview::Window;
using platform::webview::WindowHandlers;
using platform::webview::WindowSettings;

// Only the address of `files` is stored, so the table must outlive whatever uses these settings.
WindowSettings settings_for(const platform::embed::Table& files, std::string label = config::window_label) {
  WindowSettings settings;
  settings.label = std::move(label);
  settings.grants.window_label = config::grants_window;
  settings.grants.commands.assign(config::granted_shell_commands.begin(), config::granted_shell_commands.end());
  settings.title = "probe";
  settings.width = 400;
  settings.height = 300;
  settings.files = &files;
  settings.scheme = config::page_scheme;
  settings.start = config::page_start;
  settings.content_security_policy = config::content_security_policy;
  return settings;
}

// Sets no flag: the tests recognise a timeout by the report or flag that is still unset.
gboolean give_up(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// Runs the main loop until `done` or a generous guard against a hung page.
void run_until(const bool& done) {
  const guint guard = g_timeout_add_seconds(60, give_up, nullptr);
  // The flag is read just once; it is the handler's gtk_main_quit that ends the loop. Had the
  // handler already run, that quit would be spent and the loop would last until the guard.
  if (!done) gtk_main();
  g_source_remove(guard);
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display"; }
};

TEST_F(WindowTest, PageReachesTheProgramOnlyThroughTheBridgeAndItsPolicy) {
  std::optional<nlohmann::json> report;
  bool done = false;
  Window* window = nullptr;
  WindowHandlers handlers;
  handlers.command = [&](std::string command, nlohmann::json args, Reply reply) {
    if (command == "echo") {
      reply.value(args);
    } else if (command == "fail") {
      reply.failure("refused \"here\"");
    } else if (command == "emit") {
      // Events and replies from another thread reach the page all the same.
      std::thread([window, args, reply] {
        // The detached thread can outlive the handler call, so it works on its own copies of the
        // pointer, the arguments and the reply.
        window->emit("probe:event", args["payload"]);
        reply.value(nullptr);
      }).detach();
    } else if (command == "long") {
      // Far past the length from which answers are fetched, with text that
      // is not ASCII.
      std::string items;
      // The comma goes before every item but the first, which keeps the list valid JSON: "Zürich
      // 0","Zürich 1" and so on.
      for (int n = 0; n < 20000; ++n) items += std::string(n == 0 ? "" : ",") + "\"Zürich " + std::to_string(n) + "\"";
      reply.written(R"({"items":[)" + items + "]}");
    } else if (command == "wide") {
      // Objects of a message of 3 MB.
      reply.value(1'000'000);
    } else if (command == "count") {
      reply.value(args.size());
    } else if (command == "report") {
      report = args;
      reply.value(nullptr);
      done = true;
      gtk_main_quit();
    }
    // "drop": the reply goes unanswered.
  };
  window = test_support::kept(std::make_unique<Window>(settings_for(embedded::probe_page()), handlers));
  window->show();
  run_until(done);

  // Empty when the guard ended the loop; stopping here avoids reading fields of a report that
  // doesn't exist.
  ASSERT_TRUE(report) << "the probe page never reported";
  const auto& r = *report;
  EXPECT_EQ(r["loadViolations"], nlohmann::json::array()) << r.dump();
  EXPECT_TRUE(r["echoMatches"].get<bool>()) << r.dump();
  // The quotation marks inside the text must survive the way to the page unchanged.
  EXPECT_EQ(r["failure"], nlohmann::json({{"failure", "refused \"here\""}}));
  // No branch of the handler answers "drop", so its reply goes away unused. The page must then get
  // a failure rather than wait for ever.
  EXPECT_EQ(r["unanswered"], nlohmann::json({{"failure", "The command ended without an answer"}}));
  // The count and the last item show that nothing was cut off, and the ü that the encoding held.
  EXPECT_EQ(r["long"], nlohmann::json({{"items", 20000}, {"first", "Zürich 0"}, {"last", "Zürich 19999"}}));
  EXPECT_EQ(r["longTwice"], nlohmann::json({20000, 20000}));
  EXPECT_TRUE(r["eventMatches"].get<bool>()) << r.dump();
  EXPECT_FALSE(r["inlineRan"].get<bool>());
  EXPECT_FALSE(r["evalRan"].get<bool>());
  EXPECT_EQ(r["evalError"], "EvalError");
  EXPECT_EQ(r["location"], std::string(config::page_origin) + "/index.html");
  EXPECT_EQ(r["scale"], nlohmann::json({{"value", 1}}));
  EXPECT_EQ(r["emitted"], nlohmann::json({{"value", nullptr}}));
  EXPECT_EQ(r["selfEvents"], nlohmann::json::parse(R"([{"n":1},{"n":3}])"));
  // The handler never produces this text: the window itself turns the command down.
  EXPECT_EQ(r["refused"], nlohmann::json({{"failure", R"(Command "shell:dialog.open" not allowed by ACL)"}}));
  // One character longer than shell:window.scale_factor, so names must be compared whole and not
  // by their beginning.
  EXPECT_EQ(r["refusedLookalike"],
            nlohmann::json({{"failure", R"(Command "shell:window.scale_factor2" not allowed by ACL)"}}));
  EXPECT_EQ(r["refusedWithNul"],
            nlohmann::json({{"failure", R"(Command "shell:dialog\u0000.open" not allowed by ACL)"}}));
  // The number is the handler's fixed answer, so it shows that the large message got through; the
  // deep one is refused before any branch sees it.
  EXPECT_EQ(r["wide"], nlohmann::json({{"value", 1'000'000}}));
  EXPECT_EQ(r["deep"], nlohmann::json({{"failure", "The command message is not valid"}}));
  const std::string violations = r["violations"].dump();
  EXPECT_NE(violations.find("script-src"), std::string::npos) << violations;
  EXPECT_NE(violations.find("img-src"), std::string::npos) << violations;
}

TEST_F(WindowTest, ProgramPageCallsTheProgramWhenLoaded) {
  std::vector<std::string> commands;
  bool done = false;
  WindowHandlers handlers;
  handlers.command = [&](std::string command, nlohmann::json, Reply reply) {
    commands.push_back(command);
    reply.failure("not here");
    done = true;
    gtk_main_quit();
  };
  auto* window = test_support::kept(std::make_unique<Window>(settings_for(embedded::page()), handlers));
  (void)window;  // never shown: the page loads all the same
  run_until(done);
  // Compares the whole list, so a different command first, or a second one before the loop ends,
  // fails as well.
  EXPECT_EQ(commands, std::vector<std::string>{"snapshot"});
}

// The names of this process's threads that run under a real-time policy.
std::vector<std::string> real_time_threads() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    // The kernel reports reset-on-fork as an extra bit in the policy, so a raised thread would
    // match neither constant without the mask. A thread that ended since the listing gives -1,
    // which matches neither and is skipped.
    const int policy = sched_getscheduler(std::stoi(task.path().filename().string())) & ~SCHED_RESET_ON_FORK;
    if (policy != SCHED_RR && policy != SCHED_FIFO) continue;
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names.push_back(name);
  }
  return names;
}

// Does nothing itself; as a timer it makes a blocking loop iteration return regularly.
gboolean keep_waking(gpointer) { return G_SOURCE_CONTINUE; }

// Where the process may raise a thread (as root, or with a real-time limit),
// WebKit raises the threads that receive its processes' messages; on two
// processors two of them could hold the main loop for most of a second.
TEST_F(WindowTest, NoThreadRunsUnderARealTimePolicyOnceThePageLoads) {
  bool may_raise = false;
  // Tried on a thread of its own, since 0 means the calling thread: the test's thread keeps its
  // policy, and the raised one is gone before any are counted.
  std::thread([&] {
    const sched_param priority{1};
    may_raise = sched_setscheduler(0, SCHED_RR, &priority) == 0;
  }).join();
  // Without that right no thread could be raised, and the test would pass without having checked
  // anything.
  if (!may_raise) GTEST_SKIP() << "this process may not raise a thread, and neither may WebKit";

  bool called = false;
  WindowHandlers handlers;
  handlers.command = [&](std::string, nlohmann::json, Reply reply) {
    reply.failure("not here");
    // The page may call again during the iterations below, when no gtk_main is running that could
    // be quit.
    if (called) return;
    called = true;
    gtk_main_quit();
  };
  test_support::kept(std::make_unique<Window>(settings_for(embedded::page()), handlers));
  run_until(called);
  ASSERT_TRUE(called) << "the page never called the program";

  // The page may call before its load has finished.
  const guint waking = g_timeout_add(20, keep_waking, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!real_time_threads().empty() && std::chrono::steady_clock::now() < deadline) {
    // Blocks until something happens; the 20 ms timer bounds the wait, so the deadline is checked
    // even when the page is quiet.
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(waking);
  // Compares names rather than a count, so that a failure tells which threads are still raised.
  EXPECT_EQ(real_time_threads(), std::vector<std::string>{});
}

}  // namespace
