// Files dropped and uploaded by a process that is killed at random moments
// (while capturing, while a part travels, while the upload is completed,
// between store writes) and started again, trial after trial. After every
// kill the store is sound and nothing accepted is lost; at the end every
// file is in the workspace byte for byte, no copy of it is left in the spool,
// and no stored part was sent again except the one a kill caught in flight.
//
// CORVANTA_CRASH_TRIALS sets the number of kills (10 by default);
// CORVANTA_CRASH_SEED repeats a run (its seed is printed).

#include <signal.h>

#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app/process.h"
#include "app/worker/crash_loop_workspace.h"
#include "app/worker/driver.h"
#include "app/worker/fixture.h"

namespace worker_test {
namespace {

using model::QueueState;
using namespace std::chrono_literals;

class CrashLoop : public WorkerTest {
 protected:
  std::string phase() const { return kill_phase(fake_.requests(), seen_); }

  void expect_nothing_lost(const LoopWorkspace& workspace, bool finished) {
    worker_test::expect_nothing_lost(store_, account_.id(), dir_.path() / "data", dir_.path() / "source", workspace,
                                     finished);
  }

  std::size_t seen_ = 0;
};

TEST_F(CrashLoop, KillsAtRandomMomentsLoseNothingAndResendOnlyThePartInFlight) {
  const int trials = environment_number("CORVANTA_CRASH_TRIALS", 10);
  const auto seed = static_cast<unsigned>(environment_number("CORVANTA_CRASH_SEED", std::random_device{}()));
  std::cout << "crash loop seed " << seed << ", " << trials << " trials" << std::endl;
  std::mt19937 random(seed);
  LoopWorkspace workspace(fake_, random());
  workspace.route(trials + 1);

  const auto data = (dir_.path() / "data").string();
  std::filesystem::create_directories(dir_.path() / "source");
  std::map<std::string, int> kills_at;
  // Per session, the kills that found its upload unfinished: each may leave
  // one part stored but unrecorded, to be sent again.
  std::map<std::string, int> unfinished_kills;

  for (int trial = 0; trial < trials; ++trial) {
    auto arguments = driver_arguments(data, fake_, account_.user_uuid, account_.tenant_id);
    arguments.insert(arguments.end(), {"--client", client_uuid});
    // Most trials drop one more file of two or three parts.
    if (std::uniform_int_distribution<int>(0, 3)(random) != 0) {
      const std::string name = "Statement " + std::to_string(trial) + ".pdf";
      const auto size = std::uniform_int_distribution<std::uint64_t>(part + 1, 3 * part)(random);
      std::ofstream(dir_.path() / "source" / name, std::ios::binary) << pattern(size).substr(0, size - 8)
                                                                      << std::to_string(10'000'000 + trial);
      arguments.insert(arguments.end(), {"--capture", (dir_.path() / "source" / name).string()});
    }
    seen_ = fake_.requests().size();
    {
      const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1200)(random));
      std::map<std::string, std::string> environment;
      app_test::Process driver(arguments, environment);
      std::this_thread::sleep_for(delay);
      const std::string at = phase();
      driver.signal(SIGKILL);
      const auto exit = driver.wait_exit();
      if (exit) {
        ASSERT_EQ(*exit, 0) << driver.output();
        ++kills_at["after it settled"];
      } else {
        ++kills_at[at];
      }
    }
    auto items = store_.list(account_.id());
    ASSERT_TRUE(items);
    for (const auto& item : *items) {
      if (item.state != QueueState::Completed && item.session) ++unfinished_kills[*item.session];
    }
    expect_nothing_lost(workspace, false);
    if (HasFatalFailure()) return;
  }

  app_test::Process last(driver_arguments(data, fake_, account_.user_uuid, account_.tenant_id), {});
  ASSERT_EQ(last.wait_exit(std::chrono::seconds(120)), 0) << last.output();
  expect_nothing_lost(workspace, true);
  // A kill between an item's completion and the deletion of its copy leaves
  // the copy to the next start's sweep.
  auto finished = store_.list(account_.id());
  ASSERT_TRUE(finished);
  for (const auto& item : *finished) EXPECT_FALSE(std::filesystem::exists(item.spool)) << item.file_name;

  expect_only_parts_in_flight_resent(received("PUT", "/parts/"), unfinished_kills);

  std::cout << "kills:";
  for (const auto& [at, count] : kills_at) std::cout << " " << at << "=" << count;
  std::cout << std::endl;
}

}  // namespace
}  // namespace worker_test
