// What the crash loops share: the workspace side that records what each
// completion assembled, and the checks made after every kill.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/worker/integrity.h"
#include "app/worker/fixture.h"
#include "store/store.h"
#include "support/fake_workspace.h"
#include "support/files.h"

namespace worker_test {

inline int environment_number(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

// Whether a request belongs to an upload: its start, a part, its completion
// (the page's own browsing calls do not).
inline bool upload_request(const test_support::LoggedRequest& request) {
  return request.path.starts_with("/parts/") || request.path.ends_with("/complete") ||
         (request.method == "POST" && request.path.ends_with("/uploads"));
}

// The upload requests among the first `count` the fake received.
inline std::size_t upload_requests(const std::vector<test_support::LoggedRequest>& requests, std::size_t count) {
  std::size_t found = 0;
  for (std::size_t i = 0; i < count && i < requests.size(); ++i) found += upload_request(requests[i]) ? 1 : 0;
  return found;
}

// Where the last upload request before a kill went, given how many requests
// the fake had seen when the run began, to show which moments the kills
// caught.
inline std::string kill_phase(const std::vector<test_support::LoggedRequest>& requests, std::size_t seen) {
  for (std::size_t i = requests.size(); i > seen; --i) {
    const auto& last = requests[i - 1];
    if (!upload_request(last)) continue;
    if (last.method == "PUT") return "part";
    if (last.path.ends_with("/complete")) return "completion";
    return "start";
  }
  return "capture or store";
}

using test_support::read_file;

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

// Every item is whole: completed with the exact bytes assembled in the
// workspace, or waiting with the exact bytes in its spool copy. The store is
// in `data`; each item's file lies under its name in `sources`.
inline void expect_nothing_lost(const store::Store& store, const std::string& account,
                                const std::filesystem::path& data, const std::filesystem::path& sources,
                                const LoopWorkspace& workspace, bool finished) {
  EXPECT_EQ(integrity(data), "ok");
  auto items = store.list(account);
  ASSERT_TRUE(items) << items.error().debug();
  for (const auto& item : *items) {
    const std::string expected = read_file(sources / item.file_name);
    ASSERT_EQ(expected.size(), item.file_size) << item.file_name;
    if (item.state == model::QueueState::Completed) {
      ASSERT_TRUE(item.session.has_value()) << item.file_name;
      const auto object = workspace.assembled(*item.session);
      ASSERT_TRUE(object.has_value()) << item.file_name << " completed without a completion call";
      EXPECT_TRUE(*object == expected) << item.file_name << " reached the workspace altered: " << object->size()
                                       << " bytes of " << expected.size();
    } else {
      EXPECT_FALSE(finished) << item.file_name << " is still in state " << static_cast<int>(item.state);
      EXPECT_TRUE(item.state == model::QueueState::Queued || item.state == model::QueueState::Uploading)
          << item.file_name << " " << item.error.value_or("");
      EXPECT_TRUE(read_file(item.spool) == expected) << item.file_name << ": its spool copy is not whole";
    }
  }
}

// Per session, the parts sent more than once beyond what the kills that
// found its upload unfinished allow (one part in flight each).
inline void expect_only_parts_in_flight_resent(const std::vector<test_support::LoggedRequest>& part_puts,
                                               const std::map<std::string, int>& unfinished_kills) {
  std::map<std::string, std::map<std::string, int>> puts;  // by session, by part
  for (const auto& request : part_puts) {
    const auto slash = request.path.rfind('/');
    const std::string session = request.path.substr(7, slash - 7);
    ++puts[session][request.path.substr(slash + 1)];
  }
  for (const auto& [session, counts] : puts) {
    int resent = 0;
    for (const auto& [number, count] : counts) resent += count - 1;
    const auto allowed = unfinished_kills.find(session);
    EXPECT_LE(resent, allowed == unfinished_kills.end() ? 0 : allowed->second)
        << "session " << session << " sent stored parts again";
  }
}

}  // namespace worker_test
