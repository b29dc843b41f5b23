// The whole windowed program (the testbed build: the shipped program with
// only the outside world replaced) killed at random moments and started
// again, trial after trial: while it captures files added through its page,
// while a part travels, while an upload is completed, between store writes.
// Its token lives in a real keyring on a private session bus, its uploads go
// to the fake workspace in this process. After every kill the store is sound
// and nothing accepted is lost; at the end every file is in the workspace
// byte for byte, and no stored part was sent again except the one a kill
// caught in flight.
//
// Runs under crash_loop_session.sh (a display, a session bus and an
// unlocked keyring). CORVANTA_CRASH_TRIALS sets the number of kills (10 by
// default); CORVANTA_CRASH_SEED repeats a run (its seed is printed).

#include <signal.h>

#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app/process.h"
#include "app/network/credential.h"
#include "app/network/test_seam.h"
#include "app/worker/crash_loop_workspace.h"
#include "support/temp_dir.h"
#include "testbed/config.h"
#include "testbed/testbed_run.h"
#include "testbed/web_driver.h"

namespace worker_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The testbed as configured by `TestbedRun`, but with the session's own
// Secret Service in place of its keychain file, as the shipped program has.
void use_the_session_keyring(const testbed::TestbedRun& bed) {
  const fs::path config = bed.environment().at(testbed::config_variable);
  nlohmann::json settings = nlohmann::json::parse(read_file(config));
  settings.erase("keychain");
  std::ofstream(config, std::ios::trunc) << settings.dump(2);
}

class ProgramCrashLoop : public ::testing::Test {
 protected:
  ProgramCrashLoop() : bed_(dir_.path() / "bed", fake_, /*automation=*/true) {
    use_the_session_keyring(bed_);
    account_ = model::Account{.origin = fake_.origin(),
                              .user_uuid = "7d3f0c8e-2b1a-4e5f-9c6d-0a1b2c3d4e5f",
                              .tenant_id = "harlow",
                              .name = "Ana Ortiz",
                              .workspace_name = "Harlow & Sons"};
  }

  // Signed in as the program itself leaves it: the account in the store, its
  // token in the session's keyring.
  void sign_in() {
    network::testing::Overrides real = network::testing::overrides().value();
    real.keychain = nullptr;
    network::testing::set_overrides(real);
    auto entry = network::credential(account_);
    ASSERT_TRUE(entry) << entry.error().debug() << " (run under crash_loop_session.sh)";
    ASSERT_TRUE(entry->set_password("t0ken-for-tests"));
    auto opened = store::Store::open(bed_.data_folder());
    ASSERT_TRUE(opened) << opened.error().debug();
    store_.emplace(std::move(opened).value());
    ASSERT_TRUE(store_->set("active_account", std::optional<model::Account>(account_)));
  }

  void kill_the_program() const {
    for (int pid : bed_.running()) ::kill(pid, SIGKILL);
    for (int i = 0; i < 3000 && !bed_.running().empty(); ++i) std::this_thread::sleep_for(10ms);
  }

  // The page's own command for "Add files", answered by the chooser with
  // `source`; not waited for.
  static void add_file(testbed::WebDriver& driver) {
    const nlohmann::json destination = {{"client_uuid", client_uuid},
                                        {"client_name", "Harlow & Sons"},
                                        {"folder_uuid", nullptr},
                                        {"folder_name", "Harlow & Sons"},
                                        {"destination", "root"}};
    driver.run("window.__corvanta.invoke('choose_files', {destination: arguments[0]}); return true;",
               nlohmann::json::array({destination}));
  }

  bool all_completed() const {
    auto items = store_->list(account_.id());
    if (!items) return false;
    for (const auto& item : *items) {
      if (item.state != model::QueueState::Completed) return false;
    }
    return true;
  }

  test_support::TempDir dir_;
  test_support::FakeWorkspace fake_;
  testbed::TestbedRun bed_;
  model::Account account_;
  std::optional<store::Store> store_;
};

TEST_F(ProgramCrashLoop, KillsAtRandomMomentsLoseNothingAndResendOnlyThePartInFlight) {
  const int trials = environment_number("CORVANTA_CRASH_TRIALS", 10);
  const auto seed = static_cast<unsigned>(environment_number("CORVANTA_CRASH_SEED", std::random_device{}()));
  std::cout << "program crash loop seed " << seed << ", " << trials << " trials" << std::endl;
  std::mt19937 random(seed);
  LoopWorkspace workspace(fake_, random());
  workspace.route(trials + 1);
  sign_in();
  if (HasFatalFailure()) return;

  const fs::path sources = dir_.path() / "source";
  fs::create_directories(sources);
  std::map<std::string, int> kills_at;
  std::map<std::string, int> unfinished_kills;

  for (int trial = 0; trial < trials; ++trial) {
    const std::size_t seen = fake_.requests().size();
    bool added = false;
    {
      testbed::WebDriver driver(testbed::program(), {"--automation"}, bed_.environment(), testbed::browser_name);
      ASSERT_TRUE(driver.wait_for("return !!(window.__corvanta && document.querySelector('h1, main'));"))
          << driver.driver_output();
      // Most trials add one more file of two or three parts through the page.
      if (std::uniform_int_distribution<int>(0, 3)(random) != 0) {
        const std::string name = "Statement " + std::to_string(trial) + ".pdf";
        const auto size = std::uniform_int_distribution<std::uint64_t>(part + 1, 3 * part)(random);
        std::ofstream(sources / name, std::ios::binary)
            << pattern(size).substr(0, size - 8) << std::to_string(10'000'000 + trial);
        bed_.choose({sources / name});
        add_file(driver);
        added = true;
      }
      // The kill waits for 0 to 4 more requests to reach the workspace (the
      // start, parts, the completion), then a little longer, so that kills
      // spread over capture, each part and the completion with the store
      // writes that follow them, rather than landing where the program
      // spends most of its time. The guard covers a queue with less to send.
      const std::size_t more = std::uniform_int_distribution<std::size_t>(0, 4)(random);
      const auto guard = std::chrono::steady_clock::now() + 3s;
      const std::size_t uploads_before = upload_requests(fake_.requests(), seen);
      auto uploads_now = [&] {
        const auto requests = fake_.requests();
        return upload_requests(requests, requests.size());
      };
      while (uploads_now() < uploads_before + more && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(2ms);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 150)(random)));
      const auto requests = fake_.requests();
      std::string at = kill_phase(requests, seen);
      if (!added && at == "capture or store") at = "nothing in flight";
      kill_the_program();
      ASSERT_TRUE(bed_.running().empty()) << "the program outlived SIGKILL";
      if (added && all_completed()) at = "after it settled";
      ++kills_at[at];
    }
    auto items = store_->list(account_.id());
    ASSERT_TRUE(items) << items.error().debug();
    for (const auto& item : *items) {
      if (item.state != model::QueueState::Completed && item.session) ++unfinished_kills[*item.session];
    }
    expect_nothing_lost(*store_, account_.id(), bed_.data_folder(), sources, workspace, false);
    if (HasFatalFailure()) return;
  }

  {
    app_test::Process last({testbed::program()}, bed_.environment());
    // Asked to quit only once it is up, as a session's end would.
    ASSERT_TRUE(last.wait_for_output("page: reply to snapshot")) << last.output();
    for (int i = 0; i < 1200 && !all_completed(); ++i) std::this_thread::sleep_for(100ms);
    last.signal(SIGTERM);
    EXPECT_EQ(last.wait_exit(), 0) << last.output();
  }
  expect_nothing_lost(*store_, account_.id(), bed_.data_folder(), sources, workspace, true);
  std::vector<test_support::LoggedRequest> part_puts;
  for (const auto& request : fake_.requests()) {
    if (request.method == "PUT" && request.path.starts_with("/parts/")) part_puts.push_back(request);
  }
  expect_only_parts_in_flight_resent(part_puts, unfinished_kills);

  std::cout << "kills:";
  for (const auto& [at, count] : kills_at) std::cout << " " << at << "=" << count;
  std::cout << std::endl;
}

}  // namespace
}  // namespace worker_test
