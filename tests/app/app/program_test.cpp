// The program itself, under a virtual display and a private session bus.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

#include "process.h"
#include "store/store.h"
#include "support/temp_dir.h"

namespace {

using app_test::Process;
using namespace std::chrono_literals;

std::string program() { return std::string(std::getenv("CORVANTA_TEST_BINARY_DIR")) + "/src/app/app/corvanta-desktop"; }

// The main window, told from the indicator's own "Corvanta" window by its class.
bool window_viewable() {
  const std::string tree = app_test::run_command({"/usr/bin/xwininfo", "-root", "-tree"});
  const auto at = tree.find("\"Corvanta\": (\"corvanta-desktop\"");
  if (at == std::string::npos) return false;
  const auto line_start = tree.rfind('\n', at) + 1;
  const auto id_start = tree.find("0x", line_start);
  const std::string id = tree.substr(id_start, tree.find(' ', id_start) - id_start);
  return app_test::run_command({"/usr/bin/xwininfo", "-id", id}).find("Map State: IsViewable") != std::string::npos;
}

// Polls the window's state; the guard only stops a hung test.
bool window_becomes(bool viewable) {
  for (int i = 0; i < 200; ++i) {
    if (window_viewable() == viewable) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(runtime_dir());
    chmod(runtime_dir().c_str(), 0700);
  }

  std::filesystem::path data_home() const { return temp_.path() / "data-home"; }
  std::filesystem::path runtime_dir() const { return temp_.path() / "runtime"; }
  std::filesystem::path store_dir() const { return data_home() / "com.corvanta.desktop"; }

  std::unique_ptr<Process> launch(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), program());
    return std::make_unique<Process>(arguments, std::map<std::string, std::string>{
                                                    {"XDG_DATA_HOME", data_home().string()},
                                                    {"XDG_RUNTIME_DIR", runtime_dir().string()},
                                                    {"HOME", temp_.path().string()},
                                                    {"CORVANTA_TRACE_PAGE", "1"},
                                                });
  }

  // The page loaded and its first command was answered: the snapshot of
  // nobody signed in, through the program's own command handler.
  static void expect_page_answered(Process& process) {
    ASSERT_TRUE(process.wait_for_output(
        R"(page: reply to snapshot: value {"account":null,"settings":{"autostart":false,"recent_clients":[],)"))
        << process.output();
    EXPECT_NE(process.output().find("page: loaded corvanta://app/index.html"), std::string::npos) << process.output();
    EXPECT_EQ(process.output().find("policy violation"), std::string::npos) << process.output();
  }

  test_support::TempDir temp_;
};

TEST_F(ProgramTest, StartsWithItsPageAndStoreAndQuitsWithZero) {
  auto running = launch();
  expect_page_answered(*running);
  EXPECT_TRUE(std::filesystem::exists(store_dir() / "queue.sqlite"));
  EXPECT_TRUE(window_becomes(true)) << "the window was never shown";
  // The session's end takes the menu's Quit path.
  running->signal(SIGTERM);
  EXPECT_EQ(running->wait_exit(), 0) << running->output();
}

TEST_F(ProgramTest, BackgroundStartStaysHiddenUntilASecondLaunch) {
  auto running = launch({"--background"});
  expect_page_answered(*running);
  EXPECT_TRUE(window_becomes(false));

  auto second = launch({"--background"});
  EXPECT_EQ(second->wait_exit(), 0) << second->output();
  EXPECT_TRUE(window_becomes(true)) << "the second launch did not bring the window forward";

  running->signal(SIGTERM);
  EXPECT_EQ(running->wait_exit(), 0) << running->output();
}

TEST_F(ProgramTest, AnUnreadableSignedInAccountStopsTheStart) {
  {
    auto store = store::Store::open(store_dir());
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(store->set<std::string>("active_account", "not an account").ok());
  }
  auto running = launch();
  EXPECT_EQ(running->wait_exit(), 101);
  EXPECT_NE(running->output().find("Corvanta could not start: Saved data is invalid"), std::string::npos)
      << running->output();
  EXPECT_FALSE(window_viewable());
}

}  // namespace
