/*
 * Checks the JSON text that the "snapshot" command answers with, using a FakeHost whose store each
 * test fills before it makes the call. The records come from the signed-in account, so sign_in has
 * to run before a test can expect rows. Two tests compare the answer with text written out by
 * hand, and one with text rebuilt from the typed records by snapshot_of_records. put_text writes
 * payloads past the record types, which is how unusual and damaged rows get into the store. The
 * last test holds a build open through host.update_mutex to see how calls that overlap share their
 * answers.
 */
#include "app/commands/snapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "app/commands/handler.h"
#include "fake_host.h"
#include "model/edit_session.h"
#include "model/record_json.h"
#include "model/settings.h"
#include "model/watched_file.h"
#include "store/connection.h"
#include "watched/filing.h"

// Named, not anonymous: the folder's test files are compiled together.
namespace snapshot_test {

using commands::Reply;
using commands_test::FakeHost;

// A plain char pointer, which + cannot join to a string literal; the expected texts therefore wrap
// one side in std::string first.
const char* const client = "5a0c5f0e-0d7e-4c2b-9b8e-1f2a3b4c5d6e";

// The unset values do not all look alike in the text: the unset folder is written as null, while
// the two trailing unset members are left out. A destination without a task, such as the "root"
// one below, has no task members either.
model::Destination uploads() { return {client, "Acme", std::nullopt, "", "uploads", "t-1", "Job", std::nullopt, std::nullopt}; }

// The numbers differ from each other (3, 2 and 9), so two members written in each other's place
// would show in the expected text. What is not set here, such as the session and web_url, appears
// there as null. Inside the body the name item means the local record and hides the function.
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
  // With nobody signed in the settings are still a full object with its defaults and the lists are
  // empty arrays; only the account and the update are null.
  EXPECT_EQ(host.call("snapshot"),
            Reply::written(R"({"account":null,"settings":{"autostart":false,"recent_clients":[],"watched_folders":[]},)"
                           R"("queue":[],"edits":[],"to_file":[],"version":"0.1.11","update":null})"));
  // Set between two calls on the same host, so the second answer shows that the waiting update is
  // looked up again and not kept from the first.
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
  // Another origin gives the account another id. The row q2 must stay out of the answer although
  // it lies in the same store and differs from q1 only in id and account.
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
  // The account and the id are passed beside the record, which carries both as well; the two have
  // to agree.
  ASSERT_TRUE(store.put_edit(id, "e1", edit).ok());
  // Size 7, modified 8 and detected_at 9 are distinct so that a mix-up shows. This file is still
  // to be filed and must appear under "to_file"; the next one is already filed as q1 and must not.
  model::WatchedFile waiting{"w1", id, "/in/c.pdf", "c.pdf", 7, 8, 9, model::WatchedState::ToFile, std::nullopt};
  model::WatchedFile filed{"w2", id, "/in/d.pdf", "d.pdf", 7, 8, 9, model::WatchedState::Filed, "q1"};
  ASSERT_TRUE(store.put_watched(id, "w1", waiting.path, waiting).ok());
  ASSERT_TRUE(store.put_watched(id, "w2", filed.path, filed).ok());
  host.waiting = "0.2.0";

  // Used twice below, for the queue item's destination and for the edit's copy_to, as both were
  // made by uploads().
  const std::string destination =
      std::string(R"({"client_uuid":")") + client +
      R"(","client_name":"Acme","folder_uuid":null,"folder_name":"","destination":"uploads","task_uuid":"t-1","task_name":"Job"})";
  // The answer is compared as text and not as parsed JSON, so the order of members, the absence of
  // blanks and the choice between null and a left-out member are all part of what is checked.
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

// Stores a row's payload as it is, as an older version of the program or a
// hand may have left it.
void put_text(const store::Store& store, const std::string& table, const std::string& id, const std::string& account,
              const std::string& payload) {
  // Opens a second connection to the store's directory, because the store's own methods take typed
  // records and could not write a broken payload. A failed ASSERT here ends this helper only, not
  // the test that called it.
  auto db = store::Connection::open(store.directory());
  ASSERT_TRUE(db.ok());
  // Only the watched table needs a path. The id is bound a second time to fill it, which gives
  // rows with different ids different paths.
  const std::string columns = table == "watched" ? "(id, account, path, payload) VALUES (?1, ?2, ?1, ?3)"
                                                 : "(id, account, payload) VALUES (?1, ?2, ?3)";
  // A statement can bind values but not table or column names, so those are joined into the text
  // and the rest goes in as parameters.
  auto statement = db->query("INSERT INTO " + table + columns, {id, account, payload});
  ASSERT_TRUE(statement.ok());
  ASSERT_TRUE(statement->step().ok());
}

// The snapshot as it was built before stored text was passed on as it is:
// every record read, then written by its writer.
std::string snapshot_of_records(const store::Store& store, const model::Account& account, const std::string& version,
                                const std::optional<std::string>& update) {
  // The results read below are dereferenced without a check, so this helper needs a store in which
  // each of this account's rows can be read.
  const auto id = account.id();
  model::JsonWriter writer;
  // The codec is picked by the value's own type once const and references are stripped:
  // std::string for the version, std::optional<std::string> for the update, which is how an unset
  // update becomes null.
  const auto member = [&writer](std::string_view name, const auto& value) {
    writer.key(name);
    model::JsonCodec<std::decay_t<decltype(value)>>::write(writer, value);
  };
  // The calls below fix the order of the members. It has to be the order the command uses, as the
  // two texts are compared character by character.
  writer.begin_object();
  member("account", std::optional<model::Account>(account));
  // A missing settings row gives default settings; a row that cannot be read is a different case
  // and is not handled here.
  member("settings", store.setting<model::Settings>("settings:" + id)->value_or(model::Settings{}));
  member("queue", *store.list(id));
  member("edits", *store.edits(id));
  member("to_file", *watched::to_file(store, id));
  member("version", version);
  member("update", update);
  writer.end_object();
  return *std::move(writer).finish();
}

TEST(SnapshotTest, StoredTextInAnyFormIsAnsweredAsTheRecordsWritersWriteIt) {
  FakeHost host;
  const auto account = commands_test::account();
  const auto id = account.id();
  host.sign_in(account);
  const auto& store = host.store();
  model::Settings settings;
  settings.recent_clients = {uploads()};
  settings.watched_folders = {{"/home/u/Corvanta Print", 1'700'000'000, std::set<std::string>{"a.pdf", "b.pdf"}}};
  ASSERT_TRUE(store.set("settings:" + id, settings).ok());

  // Rows as this program writes them, text that needs escapes included.
  model::QueueItem written = item(id, "q1");
  // Covers a letter outside ASCII, quotes, a tab and a control character. A hex escape swallows
  // the hex digits that follow it, and \x01 ends where it should because a full stop comes next.
  written.source = "/home/u/Zürich \"2024\"/tab\tand\x01.pdf";
  written.parts = {{1, "\"etag\""}};
  written.version_of = model::VersionTarget{"f", "c", 3, "e1"};
  ASSERT_TRUE(store.insert(written).ok());
  ASSERT_TRUE(store.insert(item(commands_test::account("https://other.example").id(), "elsewhere")).ok());
  // Rows as older writers or a hand left them: other member order, blanks,
  // members since added or removed, escapes this writer does not use.
  const std::string older = *model::to_json(item(id, "q2"));
  // Cuts the text just before "attempts" and closes the object again, so attempts, retry_at and
  // version_of are gone. This works because those three are written last; a member added after
  // them would be cut off too.
  put_text(store, "queue", "q2", id, older.substr(0, older.find(R"(,"attempts")")) + "}");
  put_text(store, "queue", "q3", id,
           R"({ "account": ")" + id + R"(", "id": "q3", "gone": [1, {"x": null}], "file_name": "caf\u00e9\/x.pdf",)"
           R"( "source": "/a", "spool": "/b", "file_size": 1, "content_type": "application/pdf", "checksum": "c",)"
           R"( "part_checksums": [], "destination": null, "state": "queued", "session": null, "parts": [],)"
           R"( "web_url": null, "error": null })");
  // An ordinary row after the unusual ones, to show that handling those does not disturb what
  // follows.
  ASSERT_TRUE(store.insert(item(id, "q4")).ok());

  model::EditSession edit;
  edit.id = "e1";
  edit.account = id;
  edit.file_name = "b.xlsx";
  edit.local_path = "/edit/b.xlsx";
  edit.copy_to = uploads();
  ASSERT_TRUE(store.put_edit(id, "e1", edit).ok());
  edit.id = "e2";
  edit.saved_at = 12;
  // nlohmann::json sorts an object's members by name and dump(2) indents them, so the stored text
  // differs from the writer's in both order and blanks.
  put_text(store, "edits", "e2", id, nlohmann::json::parse(*model::to_json(edit)).dump(2));

  const model::WatchedFile waiting{"w1", id, "/in/c.pdf", "c.pdf", 7, 8, 9, model::WatchedState::ToFile,
                                     std::nullopt};
  ASSERT_TRUE(store.put_watched(id, "w1", waiting.path, waiting).ok());
  // A watched record can also be stored as an array, with its values in the order of the
  // WatchedFile members. The row after this one has the same form but is dismissed, so it is not
  // waiting to be filed.
  put_text(store, "watched", "w2", id, R"(["w2",")" + id + R"(","/in/d.pdf","d.pdf",1,2,3,"to_file",null])");
  put_text(store, "watched", "w3", id, R"(["w3",")" + id + R"(","/in/e.pdf","e.pdf",1,2,3,"dismissed",null])");
  host.waiting = "0.2.0";

  const Reply reply = host.call("snapshot");
  ASSERT_TRUE(reply.ok()) << reply.text();
  // Both sides read the same store, so a row that both left out would go unnoticed here. The
  // searches below check separately that the unusual rows are present.
  EXPECT_EQ(reply.text(), snapshot_of_records(store, account, "0.1.11", "0.2.0"));
  // The rows in other forms are there, as their writers write them.
  EXPECT_NE(reply.text().find(R"("file_name":"café/x.pdf")"), std::string::npos);
  EXPECT_NE(reply.text().find(R"("id":"q2")"), std::string::npos);
  EXPECT_NE(reply.text().find(R"({"id":"e2","account":")"), std::string::npos);
  // Stored as an array, answered as an object.
  EXPECT_NE(reply.text().find(R"({"id":"w2","account":")"), std::string::npos);
}

TEST(SnapshotTest, OneDamagedRowFailsTheWholeSnapshot) {
  const auto account = commands_test::account();
  const auto id = account.id();
  struct Case {
    std::string table;
    std::string payload;
  };
  // Covers an object without its required members, text that is not JSON, and an array with
  // nothing in it. Compare q2 in the test above, which lacks only members that may be missing and
  // is accepted.
  const Case cases[] = {
      {"queue", R"({"id":"q1"})"},
      {"queue", "not json"},
      {"edits", "[]"},
      {"watched", R"({"id":"w1","state":"to_file"})"},
  };
  for (const Case& c : cases) {
    // A new host for each case, so that one case's damaged row cannot make the next one fail.
    FakeHost host;
    host.sign_in(account);
    // A sound row beside the damaged one: the answer must be the failure, not a snapshot of the
    // rows that could be read.
    ASSERT_TRUE(host.store().insert(item(id, "q0")).ok());
    put_text(host.store(), c.table, c.table + "-bad", id, c.payload);
    EXPECT_EQ(host.call("snapshot"), Reply::failure("Saved data is invalid")) << c.table << " " << c.payload;
  }
  FakeHost host;
  host.sign_in(account);
  // Puts a string where the settings are expected, so the failure does not depend on any row of
  // the three tables.
  ASSERT_TRUE(host.store().set("settings:" + id, std::string("not settings")).ok());
  EXPECT_EQ(host.call("snapshot"), Reply::failure("Saved data is invalid"));
}

TEST(SnapshotTest, CallsThatComeWhileOneIsBuiltShareTheNextBuildAndNoneGetsAnOlderOne) {
  FakeHost host;
  const auto account = commands_test::account();
  host.sign_in(account);
  constexpr int calls = 40;
  std::vector<std::future<Reply>> answers;
  {
    // Holds each build at its end, after it has read the store.
    std::unique_lock held(host.update_mutex);
    for (int n = 0; n < calls; ++n) {
      ASSERT_TRUE(host.store().insert(item(account.id(), "q" + std::to_string(n))).ok());
      // A promise can only be moved. Behind a shared pointer the callback can be copied, and the
      // promise lives until it is answered.
      auto answered = std::make_shared<std::promise<Reply>>();
      answers.push_back(answered->get_future());
      // This has to return before the answer exists: the build waits for the mutex that this
      // thread is holding.
      ASSERT_TRUE(commands::invoke(host, "snapshot", nlohmann::json::object(),
                                   [answered](Reply reply) { answered->set_value(std::move(reply)); }));
      // Only the first call waits here. Once updates_asked is no longer zero, the first build has
      // read q0 and stands at the mutex, so calls 1 to 39 all come during it, each with an item it
      // has not seen.
      if (n > 0) continue;
      // The first build has read the store before the second call comes.
      const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (host.updates_asked == 0 && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
    }
  }
  std::vector<Reply> replies;
  std::set<const std::string*> texts;
  for (int n = 0; n < calls; ++n) {
    // Waits for a limited time before get, so an answer that never comes fails the test rather
    // than hanging it.
    ASSERT_EQ(answers[n].wait_for(std::chrono::seconds(30)), std::future_status::ready) << n;
    replies.push_back(answers[n].get());
    ASSERT_TRUE(replies.back().ok()) << replies.back().text();
    // Each answer holds the item stored just before its call.
    EXPECT_NE(replies.back().text().find(R"("id":"q)" + std::to_string(n) + R"(",)"), std::string::npos) << n;
    // Compares texts by address, not by content. The replies stay in the vector, so no text is
    // freed and its address cannot be used again for another one.
    texts.insert(replies.back().shared_text().get());
  }
  // The first call's build, and one more for every call that came during it,
  // whose answer they share rather than copy.
  EXPECT_EQ(host.updates_asked, 2);
  EXPECT_EQ(texts.size(), 2u);
}

}  // namespace snapshot_test
