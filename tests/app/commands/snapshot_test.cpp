#include "app/commands/snapshot.h"

#include <gtest/gtest.h>

#include "fake_host.h"
#include "model/edit_session.h"
#include "model/settings.h"
#include "model/watched_file.h"

// Named, not anonymous: the folder's test files are compiled together.
namespace snapshot_test {

using commands::Reply;
using commands_test::FakeHost;

const char* const client = "5a0c5f0e-0d7e-4c2b-9b8e-1f2a3b4c5d6e";

model::Destination uploads() { return {client, "Acme", std::nullopt, "", "uploads", "t-1", "Job", std::nullopt, std::nullopt}; }

model::QueueItem item(const std::string& account, std::string id) {
  model::QueueItem item;
  item.id = std::move(id);
  item.account = account;
  item.source = "/home/u/a.pdf";
  item.spool = "/spool/a.pdf";
  item.file_name = "a.pdf";
  item.file_size = 3;
  item.content_type = "application/pdf";
  item.checksum = "c";
  item.part_checksums = {"p"};
  item.destination = uploads();
  item.state = model::QueueState::Failed;
  item.error = "Quota";
  item.attempts = 2;
  item.retry_at = 9;
  return item;
}

TEST(SnapshotTest, NobodySignedInGivesTheEmptySnapshotWithVersionAndWaitingUpdate) {
  FakeHost host;
  EXPECT_EQ(host.call("snapshot"),
            Reply::written(R"({"account":null,"settings":{"autostart":false,"recent_clients":[],"watched_folders":[]},)"
                           R"("queue":[],"edits":[],"to_file":[],"version":"0.1.11","update":null})"));
  host.waiting = "0.2.0";
  EXPECT_EQ(host.call("snapshot").text(),
            R"({"account":null,"settings":{"autostart":false,"recent_clients":[],"watched_folders":[]},)"
            R"("queue":[],"edits":[],"to_file":[],"version":"0.1.11","update":"0.2.0"})");
}

TEST(SnapshotTest, SignedInGivesEveryRecordInItsWritersOrderAndOnlyThisAccountsRows) {
  FakeHost host;
  const auto account = commands_test::account();
  const auto id = account.id();
  host.sign_in(account);
  const auto& store = host.store();
  model::Settings settings;
  settings.autostart = true;
  settings.recent_clients = {{client, "Acme", std::nullopt, "", "root", std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt}};
  ASSERT_TRUE(store.set("settings:" + id, settings).ok());
  ASSERT_TRUE(store.insert(item(id, "q1")).ok());
  ASSERT_TRUE(store.insert(item(commands_test::account("https://other.example").id(), "q2")).ok());
  model::EditSession edit;
  edit.id = "e1";
  edit.account = id;
  edit.file_uuid = "f1";
  edit.file_name = "b.xlsx";
  edit.local_path = "/edit/b.xlsx";
  edit.base_version = 4;
  edit.synced_checksum = "s";
  edit.state = model::EditState::Editing;
  edit.copy_to = uploads();
  ASSERT_TRUE(store.put_edit(id, "e1", edit).ok());
  model::WatchedFile waiting{"w1", id, "/in/c.pdf", "c.pdf", 7, 8, 9, model::WatchedState::ToFile, std::nullopt};
  model::WatchedFile filed{"w2", id, "/in/d.pdf", "d.pdf", 7, 8, 9, model::WatchedState::Filed, "q1"};
  ASSERT_TRUE(store.put_watched(id, "w1", waiting.path, waiting).ok());
  ASSERT_TRUE(store.put_watched(id, "w2", filed.path, filed).ok());
  host.waiting = "0.2.0";

  const std::string destination =
      std::string(R"({"client_uuid":")") + client +
      R"(","client_name":"Acme","folder_uuid":null,"folder_name":"","destination":"uploads","task_uuid":"t-1","task_name":"Job"})";
  const std::string expected =
      R"({"account":{"origin":"https://acme.example","user_uuid":"user-1","tenant_id":"tenant-1","name":"Ada Lovelace","workspace_name":"Acme Accounting"},)"
      R"("settings":{"autostart":true,"recent_clients":[{"client_uuid":")" + std::string(client) +
      R"(","client_name":"Acme","folder_uuid":null,"folder_name":"","destination":"root"}],"watched_folders":[]},)"
      R"("queue":[{"id":"q1","operation_uuid":null,"account":")" + id +
      R"(","source":"/home/u/a.pdf","spool":"/spool/a.pdf","file_name":"a.pdf","file_size":3,"content_type":"application/pdf","checksum":"c","part_checksums":["p"],"destination":)" +
      destination +
      R"(,"state":"failed","session":null,"parts":[],"web_url":null,"error":"Quota","attempts":2,"retry_at":9,"version_of":null}],)"
      R"("edits":[{"id":"e1","account":")" + id +
      R"(","file_uuid":"f1","file_name":"b.xlsx","local_path":"/edit/b.xlsx","base_version":4,"synced_checksum":"s","state":"editing","pending_item":null,"saved_version":null,"saved_at":null,"closing":false,"copy_to":)" +
      destination + R"(}],)"
      R"("to_file":[{"id":"w1","account":")" + id +
      R"(","path":"/in/c.pdf","file_name":"c.pdf","file_size":7,"modified":8,"detected_at":9,"state":"to_file","queue_item":null}],)"
      R"("version":"0.1.11","update":"0.2.0"})";
  const Reply reply = host.call("snapshot");
  ASSERT_TRUE(reply.ok()) << reply.text();
  EXPECT_EQ(reply.text(), expected);
}

TEST(SnapshotTest, OneDamagedRowFailsTheWholeSnapshot) {
  FakeHost host;
  const auto account = commands_test::account();
  host.sign_in(account);
  ASSERT_TRUE(host.store().set("settings:" + account.id(), std::string("not settings")).ok());
  EXPECT_EQ(host.call("snapshot"), Reply::failure("Saved data is invalid"));
}

}  // namespace snapshot_test
