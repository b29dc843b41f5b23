// The worker killed in the middle of a multi-part upload and started again
// carries the upload on from its last stored part.

#include <signal.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app/process.h"
#include "app/worker/driver.h"
#include "app/worker/fixture.h"
#include "spool/spool.h"

namespace worker_test {
namespace {

using model::QueueState;

// Points the driver program at the same data folder that WorkerTest opened as store_, so a test
// can queue items in its own process, let a child process work on them, and read the child's rows
// back after killing it.
class Crash : public WorkerTest {
 protected:
  std::vector<std::string> driver_arguments() {
    return worker_test::driver_arguments((dir_.path() / "data").string(), fake_, account_.user_uuid,
                                         account_.tenant_id);
  }
};

// The file is three full parts and one byte, so it takes four parts. The first program is killed
// while its request for part 3 waits for an answer; the second must then send only parts 3 and 4
// and complete the upload.
TEST_F(Crash, AKilledUploadGoesOnFromItsLastStoredPart) {
  model::QueueItem item = queue(3 * part + 1);
  start_answers({.uuid = session_uuid, .parts = {1, 2, 3, 4}});
  complete_answers(session_uuid, "https://workspace.test/f/crash");

  std::mutex mutex;
  std::condition_variable wake;
  bool in_flight = false;
  bool killed = false;
  // The handler and the test share in_flight and killed under one mutex. Waiting on the condition
  // variable gives the mutex up, which lets the test see in_flight and later set killed. The
  // second program's request for part 3 finds killed already true and is answered at once.
  fake_.on("PUT", "/parts/3", [&](const test_support::LoggedRequest& request) {
    std::unique_lock lock(mutex);
    if (!killed) {
      // Holds the first answer to part 3 until the program is gone.
      in_flight = true;
      wake.notify_all();
      wake.wait_for(lock, std::chrono::seconds(60), [&] { return killed; });
    }
    return fake_.store_object(request);
  });

  {
    app_test::Process first(driver_arguments(), {});
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(wake.wait_for(lock, std::chrono::seconds(60), [&] { return in_flight; })) << first.output();
    }
    first.signal(SIGKILL);
    EXPECT_FALSE(first.wait_exit());  // it did not exit by itself
    // Set only after wait_exit has returned: an earlier release could let the answer to part 3
    // reach the program while it still ran, and a third part would then be recorded.
    std::lock_guard lock(mutex);
    killed = true;
    wake.notify_all();
  }

  const model::QueueItem interrupted = stored(item);
  // SIGKILL leaves the program no chance to tidy up, so the row stays as last written: marked
  // uploading, with parts 1 and 2 recorded and part 3 missing because its answer never arrived.
  EXPECT_EQ(interrupted.state, QueueState::Uploading);
  ASSERT_EQ(interrupted.parts.size(), 2u);

  app_test::Process second(driver_arguments(), {});
  ASSERT_EQ(second.wait_exit(), 0) << second.output();

  const model::QueueItem done = stored(item);
  EXPECT_EQ(done.state, QueueState::Completed);
  EXPECT_EQ(done.web_url, "https://workspace.test/f/crash");
  std::map<std::string, int> puts;
  for (const auto& request : received("PUT", "/parts/")) ++puts[request.path];
  // Part 3 counts twice, once for the held request and once for the second program; a second
  // request for part 1 or 2 would mean that the recorded parts were ignored.
  EXPECT_EQ(puts, (std::map<std::string, int>{{"/parts/1", 1}, {"/parts/2", 1}, {"/parts/3", 2}, {"/parts/4", 1}}));
  auto starts = received("POST", std::string("/api/v1/clients/") + client_uuid + "/uploads");
  // Each program makes a start call, and both carry the item's id as the operation, so the restart
  // repeats the same operation rather than opening a new one.
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(starts[0].body)["operation_uuid"], item.id);
  EXPECT_EQ(nlohmann::json::parse(starts[1].body)["operation_uuid"], item.id);
  // The completion must list all four parts in order, including the two that only the first
  // program sent.
  const auto parts = nlohmann::json::parse(received("POST", "/api/v1/uploads/").at(0).body)["parts"];
  ASSERT_EQ(parts.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(parts[i]["PartNumber"], i + 1);
  EXPECT_EQ(integrity(dir_.path() / "data"), "ok");
}

TEST_F(Crash, ABatchKilledMidCopyLeavesCopiesWithoutRowsThatTheNextStartRemoves) {
  const std::filesystem::path folder = store_.spool_directory() / account_.id();
  // What must stay: a queued item's copy, a partial copy that a row names,
  // and a file of no capture's.
  const model::QueueItem queued = queue(part);
  // Shares everything with the queued item but its id, copy and state, so that a row exists whose
  // copy ends in ".partial"; the extension alone must not condemn a file.
  model::QueueItem named = queued;
  named.id = "7a1f9d2c-3b4e-4f60-8a7b-9c0d1e2f3a4b";
  named.spool = folder / (named.id + ".partial");
  named.state = QueueState::Completed;
  std::ofstream(named.spool) << "kept";
  ASSERT_TRUE(store_.insert(named).ok());
  std::ofstream(folder / "notes.txt") << "kept";

  // The first file of the batch is copied whole; the second is large enough
  // that its copy is still running when the program is killed.
  const auto small = dir_.path() / "source" / "Letter.pdf";
  std::ofstream(small) << std::string(3 << 20, '%');
  const auto large = dir_.path() / "source" / "Archive.pdf";
  std::ofstream(large).put('%');
  // Growing the file by resizing sets its length without writing the content here, while the
  // program still has the full length to copy.
  std::filesystem::resize_file(large, model::max_file_size);
  // The batch's copies: finished, and cut short.
  auto copies = [&] {
    std::pair<std::vector<std::filesystem::path>, std::vector<std::filesystem::path>> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const auto& path = entry.path();
      if (path == queued.spool || path == named.spool || path.filename() == "notes.txt") continue;
      (path.extension() == ".partial" ? found.second : found.first).push_back(path);
    }
    return found;
  };
  std::vector<std::string> arguments = driver_arguments();
  arguments.insert(arguments.end(), {"--client", client_uuid, "--capture", small.string(), "--capture", large.string()});
  {
    app_test::Process capturing(arguments, {});
    // Polls for at most 12,000 rounds of 5 ms, about a minute, until one whole and one partial
    // copy exist together, which is the moment between the two files that the test wants.
    for (int waited = 0; waited < 12'000; ++waited) {
      const auto [finished, partial] = copies();
      if (!finished.empty() && !partial.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    capturing.signal(SIGKILL);
    EXPECT_FALSE(capturing.wait_exit()) << "the capture ended before it was killed: " << capturing.output();
  }
  const auto [finished, partial] = copies();
  ASSERT_EQ(finished.size(), 1u);
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(finished[0]), std::filesystem::file_size(small));

  // Called directly rather than through a second program, so the count can be checked: the whole
  // copy and the partial one, both without a row, make 2.
  EXPECT_EQ(spool::remove_abandoned(store_), 2u);
  EXPECT_FALSE(std::filesystem::exists(finished[0]));
  EXPECT_FALSE(std::filesystem::exists(partial[0]));
  EXPECT_TRUE(std::filesystem::exists(queued.spool));
  EXPECT_TRUE(std::filesystem::exists(named.spool));
  EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
  // The two rows are the ones the test inserted itself. The first file was copied whole, yet it
  // has no row either.
  EXPECT_EQ(store_.list(account_.id())->size(), 2u) << "no row was written for the killed capture";
}

}  // namespace
}  // namespace worker_test
