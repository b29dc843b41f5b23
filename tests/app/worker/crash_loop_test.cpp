// Files dropped and uploaded by a process that is killed at random moments
// (while capturing, while a part travels, while the upload is completed,
// between store writes) and started again, trial after trial. After every
// kill the store is sound and nothing accepted is lost; at the end every
// file is in the workspace byte for byte, and no stored part was sent again
// except the one a kill caught in flight.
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
#include "app/worker/driver.h"
#include "app/worker/fixture.h"

namespace worker_test {
namespace {

using model::QueueState;
using namespace std::chrono_literals;

int environment_number(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A session name per operation, and the object each completion assembled.
class LoopWorkspace {
 public:
  // The server's threads draw their pauses from an engine of their own, so
  // the test's draws stay the seed's.
  LoopWorkspace(test_support::FakeWorkspace& fake, std::mt19937::result_type seed) : fake_(fake), random_(seed) {}

  // Routes the start, part and completion calls of up to `sessions` uploads.
  void route(int sessions) {
    fake_.on("POST", std::string("/api/v1/clients/") + client_uuid + "/uploads",
             [this](const test_support::LoggedRequest& request) { return start(request); });
    for (int k = 0; k < sessions; ++k) {
      const std::string uuid = session_name(k);
      for (int n = 1; n <= 3; ++n) {
        fake_.on("PUT", "/parts/" + uuid + "/" + std::to_string(n), [this](const test_support::LoggedRequest& request) {
          test_support::Reply reply = fake_.store_object(request);
          // The part is kept before it is answered: a kill in between leaves
          // it stored here but not yet in the program's store.
          reply.delay = pause(20, 120);
          return reply;
        });
      }
      fake_.on("POST", "/api/v1/uploads/" + uuid + "/complete",
               [this, uuid](const test_support::LoggedRequest& request) { return complete(uuid, request); });
    }
  }

  std::optional<std::string> assembled(const std::string& session) const {
    std::lock_guard lock(mutex_);
    auto found = assembled_.find(session);
    return found == assembled_.end() ? std::nullopt : std::optional(found->second);
  }

 private:
  static std::string session_name(int k) {
    char name[40];
    std::snprintf(name, sizeof name, "00000000-0000-4000-8000-%012d", k);
    return name;
  }

  std::chrono::milliseconds pause(int from, int to) {
    std::lock_guard lock(mutex_);
    return std::chrono::milliseconds(std::uniform_int_distribution<int>(from, to)(random_));
  }

  std::string envelope(const std::string& uuid, const std::string& status, std::uint64_t parts) const {
    nlohmann::json addresses = nlohmann::json::object();
    for (std::uint64_t n = 1; n <= parts; ++n) {
      addresses[std::to_string(n)] = fake_.storage_url("/parts/" + uuid + "/" + std::to_string(n) + "?sig=x");
    }
    nlohmann::json data = {{"uuid", uuid}, {"status", status}, {"transport", {{"parts", addresses}}}};
    if (status == "completed") data["file"] = {{"web_url", "https://workspace.test/f/" + uuid}};
    return nlohmann::json{{"data", data}}.dump();
  }

  test_support::Reply start(const test_support::LoggedRequest& request) {
    const auto body = nlohmann::json::parse(request.body);
    const std::string operation = body["operation_uuid"];
    const std::uint64_t size = body["file_size"];
    std::string uuid;
    {
      std::lock_guard lock(mutex_);
      auto [at, added] = sessions_.try_emplace(operation, session_name(static_cast<int>(sessions_.size())));
      uuid = at->second;
    }
    return {.status = 201, .body = envelope(uuid, "pending", (size + part - 1) / part), .delay = pause(0, 40)};
  }

  test_support::Reply complete(const std::string& uuid, const test_support::LoggedRequest& request) {
    const auto body = nlohmann::json::parse(request.body);
    std::string bytes;
    for (const auto& listed : body["parts"]) {
      const auto object = fake_.object("/parts/" + uuid + "/" + std::to_string(listed["PartNumber"].get<int>()));
      if (!object) return {.status = 400, .body = "a listed part was never stored"};
      bytes += *object;
    }
    {
      std::lock_guard lock(mutex_);
      assembled_[uuid] = bytes;
    }
    return {.body = envelope(uuid, "completed", 0), .delay = pause(0, 80)};
  }

  test_support::FakeWorkspace& fake_;
  std::mt19937 random_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> sessions_;  // by operation
  std::map<std::string, std::string> assembled_;  // by session
};

class CrashLoop : public WorkerTest {
 protected:
  // Where the last request before a kill went, to show which moments the
  // kills caught.
  std::string phase() const {
    const auto requests = fake_.requests();
    if (requests.size() == seen_) return "capture or store";
    const auto& last = requests.back();
    if (last.method == "PUT") return "part";
    if (last.path.ends_with("/complete")) return "completion";
    return "start";
  }

  // Every item is whole: completed with the exact bytes assembled in the
  // workspace, or waiting with the exact bytes in its spool copy.
  void expect_nothing_lost(const LoopWorkspace& workspace, bool finished) {
    EXPECT_EQ(integrity(dir_.path() / "data"), "ok");
    auto items = store_.list(account_.id());
    ASSERT_TRUE(items) << items.error().debug();
    for (const auto& item : *items) {
      const std::string expected = read_file(dir_.path() / "source" / item.file_name);
      ASSERT_EQ(expected.size(), item.file_size) << item.file_name;
      if (item.state == QueueState::Completed) {
        ASSERT_TRUE(item.session.has_value()) << item.file_name;
        const auto object = workspace.assembled(*item.session);
        ASSERT_TRUE(object.has_value()) << item.file_name << " completed without a completion call";
        EXPECT_TRUE(*object == expected) << item.file_name << " reached the workspace altered: " << object->size()
                                         << " bytes of " << expected.size();
      } else {
        EXPECT_FALSE(finished) << item.file_name << " is still in state " << static_cast<int>(item.state);
        EXPECT_TRUE(item.state == QueueState::Queued || item.state == QueueState::Uploading)
            << item.file_name << " " << item.error.value_or("");
        EXPECT_TRUE(read_file(item.spool) == expected) << item.file_name << ": its spool copy is not whole";
      }
    }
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

  std::map<std::string, std::map<std::string, int>> puts;  // by session, by part
  for (const auto& request : received("PUT", "/parts/")) {
    const auto slash = request.path.rfind('/');
    const std::string session = request.path.substr(7, slash - 7);
    ++puts[session][request.path.substr(slash + 1)];
  }
  for (const auto& [session, counts] : puts) {
    int resent = 0;
    for (const auto& [number, count] : counts) resent += count - 1;
    EXPECT_LE(resent, unfinished_kills[session]) << "session " << session << " sent stored parts again";
  }

  std::cout << "kills:";
  for (const auto& [at, count] : kills_at) std::cout << " " << at << "=" << count;
  std::cout << std::endl;
}

}  // namespace
}  // namespace worker_test
