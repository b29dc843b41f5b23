// The whole program under a low descriptor limit, with a thousand workspace
// calls held open by a slow workspace: the program goes on answering, and
// every call is answered once the workspace answers again. The token comes
// from a real Secret Service, as it does for the user: each read of it
// needs descriptors of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "app/app/process.h"
#include "model/account.h"
#include "platform/keychain/keychain.h"
#include "store/store.h"
#include "support/fake_workspace.h"
#include "support/temp_dir.h"
#include "testbed/config.h"
#include "testbed/testbed_run.h"
#include "testbed/web_driver.h"

namespace {

using namespace std::chrono_literals;

constexpr int calls = 1000;
// Soft and hard: the program cannot raise it.
constexpr const char* limit = "--nofile=256:256";
constexpr const char* search_path = "/api/v1/clients/browse";
constexpr const char* connection_failed = "The connection failed. Check your internet connection and retry";

// Holds the workspace's answers until opened.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// An unlocked gnome-keyring on this test's D-Bus session, its keyring files
// under `home`; it ends with the session.
void start_secret_service(const std::filesystem::path& home) {
  std::filesystem::create_directories(home / "runtime");
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  app_test::Process keyring({START_KEYRING_SCRIPT}, {{"HOME", home.string()},
                             {"XDG_DATA_HOME", (home / "data").string()},
                             {"XDG_RUNTIME_DIR", (home / "runtime").string()}});
  ASSERT_EQ(keyring.wait_exit(), 0) << keyring.output();
}

// Lets the program read tokens from the session's Secret Service instead of
// the testbed's keychain file.
void use_secret_service(const testbed::TestbedRun& bed) {
  const std::string config_file = bed.environment().at(testbed::config_variable);
  nlohmann::json config = nlohmann::json::parse(std::ifstream(config_file));
  config.erase("keychain");
  std::ofstream(config_file, std::ios::trunc) << config.dump();
}

// Sends `arguments[1]` calls of the message `arguments[0]` at once; each
// outcome lands in `window.outcomes`.
constexpr const char* flood_script = R"(
  window.outcomes = [];
  for (let n = 0; n < arguments[1]; ++n) {
    window.webkit.messageHandlers.corvanta.postMessage(arguments[0]).then(
      () => window.outcomes.push('answered'),
      (error) => window.outcomes.push(String(error && error.message ? error.message : error)));
  }
  return true;
)";

// Sends `arguments[0]` once; its outcome lands in `window.outcome`.
constexpr const char* send_script = R"(
  window.outcome = null;
  window.webkit.messageHandlers.corvanta.postMessage(arguments[0]).then(
    (reply) => { window.outcome = typeof reply; },
    (error) => { window.outcome = 'failed: ' + error; });
  return true;
)";

TEST(DescriptorLimit, CallsHeldOpenByASlowWorkspaceAreAllAnsweredAndTheProgramGoesOn) {
  test_support::TempDir temp;
  Gate gate;
  test_support::FakeWorkspace fake;
  fake.on("GET", search_path, [&gate](const test_support::LoggedRequest&) {
    gate.wait();
    return test_support::Reply{.body = R"({"data":[]})"};
  });
  // However the test ends, the fake's threads are let go before it stops.
  struct Opener {
    Gate& gate;
    ~Opener() { gate.open(); }
  } opener{gate};
  const auto searches_held = [&fake] {
    const auto requests = fake.requests();
    return std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == search_path; });
  };

  ASSERT_NO_FATAL_FAILURE(start_secret_service(temp.path() / "keyring"));
  testbed::TestbedRun bed(temp.path(), fake, /*automation=*/true);
  use_secret_service(bed);
  const model::Account account{fake.origin(), "8d3f7a52-5c61-4c4e-9f0a-1b2c3d4e5f60", "tenant-1", "Ada",
                               "Acme Accounting"};
  {
    auto store = store::Store::open(bed.data_folder());
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(store->set("active_account", std::optional<model::Account>(account)).ok());
    const auto stored = platform::keychain::secret_service().write({"com.corvanta.desktop", account.id()}, "token-of-ada");
    ASSERT_TRUE(stored.ok()) << stored.error().debug();
  }
  auto environment = bed.environment();
  environment.erase("CORVANTA_TRACE_PAGE");
  {
    testbed::WebDriver driver("/usr/bin/prlimit", {limit, "--", testbed::program(), "--automation"}, environment,
                              testbed::browser_name);
    ASSERT_TRUE(driver.wait_for("return document.body !== null && document.body.innerText.includes(arguments[0]);",
                                nlohmann::json::array({account.workspace_name}), 120s));
    const nlohmann::json search = {{"command", "browse_clients"}, {"args", {{"query", "Birch"}, {"page", 1}}}};
    const nlohmann::json snapshot = {{"command", "snapshot"}, {"args", nlohmann::json::object()}};
    const auto snapshot_answer = [&] {
      driver.run(send_script, nlohmann::json::array({snapshot.dump()}));
      return driver.wait_for("return window.outcome;", nlohmann::json::array(), 30s).value_or(nullptr);
    };

    driver.run(flood_script, nlohmann::json::array({search.dump(), calls}));
    // The calls reach the workspace, which holds them.
    for (int waited = 0; waited < 200 && searches_held() == 0; ++waited) std::this_thread::sleep_for(50ms);
    ASSERT_GT(searches_held(), 0) << driver.driver_output();
    EXPECT_EQ(snapshot_answer(), "string") << "the window stopped answering while the calls were held";

    gate.open();
    const auto outcomes =
        driver.wait_for("return window.outcomes.length === arguments[0] && window.outcomes;",
                        nlohmann::json::array({calls}), 60s);
    ASSERT_TRUE(outcomes) << "not every call was answered\n" << driver.driver_output();
    // Each answered, or failed as a connection does when it found no turn
    // in time.
    std::map<std::string, int> others;
    for (const auto& outcome : *outcomes) {
      if (outcome != "answered" && outcome != connection_failed) ++others[outcome.get<std::string>()];
    }
    EXPECT_EQ(others, (std::map<std::string, int>{}));
    EXPECT_EQ(snapshot_answer(), "string") << "the program stopped answering after the calls";
    driver.end();
  }
  bed.end_programs();
}

}  // namespace
