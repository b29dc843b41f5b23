// The testbed starts the whole program against the fake workspace, keeps
// every address inside the loopback interface, and hands its window to
// WebKitWebDriver.
#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/app/process.h"
#include "support/fake_workspace.h"
#include "support/temp_dir.h"
#include "testbed/config.h"
#include "testbed/testbed_run.h"
#include "testbed/web_driver.h"

namespace {

using app_test::Process;
using namespace std::chrono_literals;

// Polls; the guard only stops a hung run.
template <typename Check>
bool eventually(Check check, std::chrono::seconds guard = 20s) {
  // A monotonic clock, so that setting the system time during the wait neither shortens nor
  // stretches the guard.
  const auto deadline = std::chrono::steady_clock::now() + guard;
  // The check runs before the clock is read, so a condition that already holds returns true
  // without a sleep, even with a guard of zero.
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

TEST(Testbed, RunsTheProgramWithItsPageAndQuitsOnTheSessionsEnd) {
  test_support::TempDir temp;
  test_support::FakeWorkspace fake;
  testbed::TestbedRun bed(temp.path(), fake);
  Process program({testbed::program()}, bed.environment());
  // The reply in the output shows that the page has loaded and talked to the program; the account
  // is null because nobody has signed in. The signal below thus meets a program that is fully up.
  ASSERT_TRUE(program.wait_for_output(R"(page: reply to snapshot: value {"account":null)")) << program.output();
  EXPECT_TRUE(std::filesystem::exists(bed.data_folder() / "queue.sqlite"));
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(), 0) << program.output();
}

TEST(Testbed, RefusesAConfigThatLeavesTheLoopbackInterface) {
  test_support::TempDir temp;
  const auto config = temp.path() / "testbed.json";
  std::ofstream(config) << R"({"resolve": ["workspace.test:443:192.0.2.1"]})";
  // Both variables point into the temporary folder, so whatever the program might write would land
  // there and not in the home of whoever runs the test.
  Process program({testbed::program()}, {{testbed::config_variable, config.string()},
                                         {"HOME", temp.path().string()},
                                         {"XDG_DATA_HOME", (temp.path() / "data").string()}});
  EXPECT_EQ(program.wait_exit(), 2) << program.output();
  EXPECT_NE(program.output().find("leaves the loopback interface"), std::string::npos) << program.output();
  // The missing folder shows that the config is refused before the program sets up its data.
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "data"));
}

TEST(Testbed, HandsItsWindowToTheWebDriverAndQuitsWhenTheSessionEnds) {
  test_support::TempDir temp;
  test_support::FakeWorkspace fake;
  testbed::TestbedRun bed(temp.path(), fake, /*automation=*/true);
  {
    // The inner block ends the driver before `end_programs` looks for programs that are left.
    testbed::WebDriver driver(testbed::program(), {"--automation"}, bed.environment(), testbed::browser_name);
    const auto heading =
        driver.wait_for("const h = document.querySelector('h1'); return h ? h.textContent.trim() : null;");
    ASSERT_TRUE(heading) << driver.driver_output();
    EXPECT_EQ(*heading, "Sign in to Corvanta");
    EXPECT_EQ(bed.running().size(), 1u);
    driver.end();
    // The program may still be quitting when the driver has answered, hence the polling.
    EXPECT_TRUE(eventually([&] { return bed.running().empty(); })) << driver.driver_output();
  }
  bed.end_programs();
}

}  // namespace
