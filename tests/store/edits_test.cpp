/*
 * Tests how edit sessions are stored, kept apart by account, deleted and listed. Sessions go in
 * through the store and are read back whole for comparison. The ordering test also changes rows
 * through a raw connection, to set times and damage that it does not produce through the store.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "raw_database.h"

namespace store_test {
namespace {

using model::EditSession;
using model::EditState;
using model::Error;
using EditsTest = StoreTest;

TEST_F(EditsTest, PutInsertsOrReplacesOnlyWithinTheAccount) {
  const EditSession first = editing_session("e1", "acct-a");
  ASSERT_TRUE(store_.put_edit("acct-a", "e1", first).ok());

  EditSession saving = first;
  saving.state = EditState::Saving;
  saving.pending_item = "q7";
  ASSERT_TRUE(store_.put_edit("acct-a", "e1", saving).ok());
  EXPECT_EQ(store_.edit("acct-a", "e1").value(), saving);

  EditSession foreign = editing_session("e1", "acct-b");
  foreign.file_name = "foreign.docx";
  // The id is already held by acct-a, so this put reports success but changes nothing: acct-a's
  // row stays as it was and acct-b gains none.
  auto put = store_.put_edit("acct-b", "e1", foreign);
  ASSERT_TRUE(put.ok()) << put.error().debug();
  EXPECT_EQ(store_.edit("acct-a", "e1").value(), saving);
  auto other = store_.edit("acct-b", "e1");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().kind(), Error::Kind::Sql);
  EXPECT_TRUE(store_.edits("acct-b").value().empty());
}

TEST_F(EditsTest, DeleteRemovesOnlyTheAccountsOwnRow) {
  ASSERT_TRUE(store_.put_edit("acct-a", "e1", editing_session("e1", "acct-a")).ok());
  ASSERT_TRUE(store_.put_edit("acct-a", "e2", editing_session("e2", "acct-a")).ok());

  // Deleting another account's row or an unknown id succeeds without removing anything.
  EXPECT_TRUE(store_.delete_edit("acct-b", "e1").ok());
  EXPECT_TRUE(store_.delete_edit("acct-a", "missing").ok());
  EXPECT_EQ(store_.edits("acct-a").value().size(), 2u);

  ASSERT_TRUE(store_.delete_edit("acct-a", "e1").ok());
  EXPECT_EQ(store_.edits("acct-a").value(), std::vector{editing_session("e2", "acct-a")});
  EXPECT_EQ(store_.edit("acct-a", "e1").error().kind(), Error::Kind::Sql);
}

TEST_F(EditsTest, ListsOldestFirstAndFailsWholeOnADamagedRow) {
  for (const char* id : {"z", "m", "a"}) ASSERT_TRUE(store_.put_edit("acct-a", id, editing_session(id, "acct-a")).ok());
  RawDatabase raw(directory());
  // Equal times force a tie between z and m, which must come back in insertion order, not by id.
  // Row a was inserted last but is made one second older, so the result is a, z, m.
  raw.exec("UPDATE edits SET created_at = 1700000000");
  raw.exec("UPDATE edits SET created_at = 1699999999 WHERE id = 'a'");

  const std::vector<EditSession> sessions = store_.edits("acct-a").value();
  std::vector<std::string> ids;
  for (const EditSession& session : sessions) ids.push_back(session.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "z", "m"}));

  // This payload is valid JSON but lacks the session's other fields. One such row fails the whole
  // list, while reading z by itself still works.
  raw.exec("UPDATE edits SET payload = '{\"id\":\"m\"}' WHERE id = 'm'");
  auto listed = store_.edits("acct-a");
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().kind(), Error::Kind::Json);
  EXPECT_EQ(store_.edit("acct-a", "z").value(), editing_session("z", "acct-a"));
}

}  // namespace
}  // namespace store_test
