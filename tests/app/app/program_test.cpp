// The program itself, under a virtual display and a private session bus.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "platform/single_instance/guard.h"
#include "process.h"
#include "spool/spool.h"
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

  std::unique_ptr<Process> launch(std::vector<std::string> arguments = {},
                                  std::map<std::string, std::string> environment = {}) {
    arguments.insert(arguments.begin(), program());
    environment.insert({{"XDG_DATA_HOME", data_home().string()},
                        {"XDG_RUNTIME_DIR", runtime_dir().string()},
                        {"HOME", temp_.path().string()},
                        {"CORVANTA_TRACE_PAGE", "1"}});
    return std::make_unique<Process>(arguments, environment);
  }

  // The page loaded and its first command was answered: the snapshot of
  // nobody signed in, through the program's own command handler.
  static void expect_page_answered(Process& process) {
    ASSERT_TRUE(process.wait_for_output(
        R"(page: reply to snapshot: value {"account":null,"settings":{"autostart":false,"recent_clients":[],)"))
        << process.output();
    // The page's script may send its first command before the engine reports
    // the load finished.
    EXPECT_TRUE(process.wait_for_output("page: loaded corvanta://app/index.html")) << process.output();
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

TEST_F(ProgramTest, ALaunchThatHandsOverLoadsNoDesktopLibrary) {
  auto running = launch({"--background"});
  expect_page_answered(*running);

  // The dynamic loader names every library it loads.
  auto second = launch({}, {{"LD_DEBUG", "libs"}});
  EXPECT_EQ(second->wait_exit(), 0) << second->output();
  EXPECT_TRUE(window_becomes(true)) << "the second launch did not bring the window forward";
  for (const char* library : {"libgtk-3.so", "libwebkit2gtk", "libjavascriptcoregtk", "libsqlite3.so", "libcurl.so"}) {
    EXPECT_EQ(second->output().find(library), std::string::npos) << library << " was loaded";
  }
  EXPECT_NE(second->output().find("libc.so"), std::string::npos) << "the loader did not report: " << second->output();

  running->signal(SIGTERM);
  EXPECT_EQ(running->wait_exit(), 0) << running->output();
}

TEST_F(ProgramTest, ALaunchThatTheInstanceDoesNotTakeEndsAndSaysSo) {
  // An instance that holds the program's data and accepts nothing, its queue
  // of connections full: a connect to it waits.
  auto instance = platform::single_instance::Guard::acquire(store_dir(), runtime_dir() / "com.corvanta.desktop");
  ASSERT_TRUE(instance.guard && instance.guard->primary()) << instance.failure;
  std::vector<int> queued;
  while (queued.size() < 1000) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, instance.guard->socket_path().c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      break;
    }
    queued.push_back(fd);
  }
  ASSERT_LT(queued.size(), 1000u) << "the queue never filled";

  auto later = launch();
  EXPECT_EQ(later->wait_exit(), 1) << later->output();
  EXPECT_NE(later->output().find("Corvanta is already running but did not answer"), std::string::npos)
      << later->output();
  EXPECT_FALSE(std::filesystem::exists(store_dir() / "queue.sqlite")) << "the launch started a second instance";
  for (int fd : queued) close(fd);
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

// Uploads queued at one start with the data folder reached through a link
// (a home folder on another disk, say), and the next start by its own path,
// or the other way round: the start-up sweep keeps every copy a row names.
TEST_F(ProgramTest, AStartThroughAnotherSpellingOfTheDataFolderKeepsTheQueuedCopies) {
  const auto linked_home = temp_.path() / "linked-data-home";
  std::filesystem::create_directories(data_home());
  std::filesystem::create_directory_symlink(data_home(), linked_home);
  const std::string account(64, 'a');
  const auto source = temp_.path() / "Return.pdf";
  std::ofstream(source) << "%PDF-1.4 return";
  for (const bool queued_through_link : {true, false}) {
    std::vector<std::filesystem::path> queued;
    std::filesystem::path abandoned;
    {
      auto store = store::Store::open((queued_through_link ? linked_home : data_home()) / "com.corvanta.desktop");
      ASSERT_TRUE(store.ok());
      for (int n = 0; n < 2; ++n) {
        auto item = spool::capture(*store, account, source);
        ASSERT_TRUE(item.ok()) << item.error().debug();
        ASSERT_TRUE(store->insert(*item).ok());
        queued.push_back(store_dir() / "spool" / account / item->id);
      }
      abandoned = spool::capture(*store, account, source).value().spool;
    }
    const auto started_home = queued_through_link ? data_home() : linked_home;
    auto running = launch({"--background"}, {{"XDG_DATA_HOME", started_home.string()}});
    expect_page_answered(*running);
    for (const auto& copy : queued) EXPECT_TRUE(std::filesystem::exists(copy)) << copy << " " << queued_through_link;
    EXPECT_FALSE(std::filesystem::exists(abandoned)) << "the sweep did not run";
    running->signal(SIGTERM);
    EXPECT_EQ(running->wait_exit(), 0) << running->output();
  }
}

}  // namespace
