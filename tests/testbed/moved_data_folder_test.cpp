// The whole program, started with its data folder reached by another path
// than the one through which files were queued (a link since removed, a
// home moved or restored): the queued files upload, a cancelled one's copy
// goes, and nothing is left in the spool.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app/process.h"
#include "model/account.h"
#include "model/destination.h"
#include "spool/spool.h"
#include "store/store.h"
#include "support/fake_workspace.h"
#include "support/temp_dir.h"
#include "testbed/config.h"
#include "testbed/file_keychain.h"
#include "testbed/testbed_run.h"

namespace {

using namespace std::chrono_literals;
using model::QueueState;

constexpr const char* client_uuid = "2f1c5a7e-8d4b-4c1e-9a3f-6b2d8e7c1f40";

// Each upload is named by its item's id, and its whole file goes to one
// address of its own.
void route_uploads(test_support::FakeWorkspace& fake, const std::vector<model::QueueItem>& items) {
  fake.on("POST", std::string("/api/v1/clients/") + client_uuid + "/uploads", [&fake](const auto& request) {
    // The id the program sends comes back as the upload's uuid and names its storage address, so
    // the checks at the end can find an item's bytes under "/objects/" and its id.
    const auto id = nlohmann::json::parse(request.body)["operation_uuid"].template get<std::string>();
    const nlohmann::json started = {
        {"data", {{"uuid", id}, {"status", "pending"}, {"transport", {{"url", fake.storage_url("/objects/" + id)}}}}}};
    return test_support::Reply{.status = 201, .body = started.dump()};
  });
  // The cancelled item gets a completion route as well: were it uploaded by mistake, it would end
  // as Completed and fail the state check, not stop at a missing route.
  for (const auto& item : items) {
    const nlohmann::json completed = {{"data",
                                       {{"uuid", item.id},
                                        {"status", "completed"},
                                        {"file", {{"web_url", "https://workspace.test/f/" + item.id}}}}}};
    fake.on("POST", "/api/v1/uploads/" + item.id + "/complete", test_support::Reply{.body = completed.dump()});
  }
}

TEST(MovedDataFolder, QueuedFilesUploadAndACancelledOnesCopyGoes) {
  test_support::TempDir temp;
  test_support::FakeWorkspace fake;
  testbed::TestbedRun bed(temp.path(), fake);
  const model::Account account{fake.origin(), "8d3f7a52-5c61-4c4e-9f0a-1b2c3d4e5f60", "tenant-1", "Ada",
                               "Acme Accounting"};
  model::Destination destination;
  destination.client_uuid = client_uuid;
  destination.client_name = "Harlow & Sons";
  destination.folder_name = "Harlow & Sons";
  destination.destination = "root";

  // The link stands in for the parent of the data folder, so the folder's own name is the same by
  // both paths and they lead to one store.
  const auto data_home = bed.data_folder().parent_path();
  const auto linked_home = temp.path() / "linked-data";
  std::filesystem::create_directories(data_home);
  std::filesystem::create_directory_symlink(data_home, linked_home);
  std::vector<model::QueueItem> queued;
  {
    // Queued by way of the link, in a block of its own so that this store is closed before the
    // link goes and the program starts.
    auto store = store::Store::open(linked_home / bed.data_folder().filename());
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(store->set("active_account", std::optional<model::Account>(account)).ok());
    testbed::FileKeychain keychain(temp.path() / "keychain.json");
    ASSERT_TRUE(keychain.write({"com.corvanta.desktop", account.id()}, "token-of-ada").ok());
    // Order matters: the last of the three is the one cancelled, and the checks at the end tell it
    // by its position.
    for (const std::string name : {"Return.pdf", "Organizer.pdf", "Voucher.pdf"}) {
      const auto source = temp.path() / name;
      std::ofstream(source) << "%PDF-1.4 " << name;
      auto item = spool::capture(*store, account.id(), source);
      ASSERT_TRUE(item.ok()) << item.error().debug();
      item->destination = destination;
      ASSERT_TRUE(store->insert(*item).ok());
      queued.push_back(*item);
    }
    // Asked for while no program runs, so the program finds the request in the store when it
    // starts.
    ASSERT_TRUE(store->request_cancel(account.id(), queued.back().id).ok());
  }
  // Removes the link itself, not the folder it leads to. From here the path used for queueing no
  // longer exists, while the data is still there under its real path.
  std::filesystem::remove(linked_home);
  // The routes need the ids that capture gave the items, and must be in place before the program
  // starts and makes its first request.
  route_uploads(fake, queued);

  app_test::Process program({testbed::program(), "--background"}, bed.environment());
  auto store = store::Store::open(bed.data_folder());
  ASSERT_TRUE(store.ok());
  const auto spool_folder = bed.data_folder() / "spool" / account.id();
  // A completed copy is removed a moment after its row is saved.
  const auto settled = [&] {
    // A list that fails counts as not settled yet, so the loop below tries again.
    auto items = store->list(account.id());
    return items && std::filesystem::is_empty(spool_folder) &&
           std::all_of(items->begin(), items->end(), [](const model::QueueItem& item) {
             return item.state == QueueState::Completed || item.state == QueueState::Cancelled;
           });
  };
  // Waits up to about a minute (600 times 100 ms). Running out of time is not a failure here: the
  // checks below then say which item is in what state, with the program's output.
  for (int n = 0; n < 600 && !settled(); ++n) std::this_thread::sleep_for(100ms);

  for (std::size_t n = 0; n < queued.size(); ++n) {
    const auto& item = queued[n];
    auto now = store->item(account.id(), item.id);
    ASSERT_TRUE(now.ok()) << now.error().debug();
    // With three items, n = 0 and 1 must be Completed and n = 2, the last, Cancelled.
    EXPECT_EQ(now->state, n + 1 < queued.size() ? QueueState::Completed : QueueState::Cancelled)
        << item.file_name << ": " << now->error.value_or("") << "\n" << program.output();
    // The stored bytes must be what was written to the source, "%PDF-1.4 Return.pdf" for the
    // first; for the cancelled item, no object at all may have reached storage.
    EXPECT_EQ(fake.object("/objects/" + item.id), n + 1 < queued.size() ? std::optional("%PDF-1.4 " + item.file_name)
                                                                        : std::nullopt);
  }
  EXPECT_TRUE(std::filesystem::is_empty(spool_folder)) << "copies are left in " << spool_folder;

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(), 0) << program.output();
  bed.end_programs();
}

}  // namespace
