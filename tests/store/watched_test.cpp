/*
 * Pins down how watched rows are keyed, using the store for the calls and raw SQL for the `path`
 * column, which is kept apart from the stored `WatchedFile`. An id stays with the account that
 * inserted it first, a path may occur once per account, and lookups, lists and deletes act within
 * the given account.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "raw_database.h"

namespace store_test {
namespace {

using model::Error;
using model::WatchedFile;
using model::WatchedState;
using WatchedTest = StoreTest;

TEST_F(WatchedTest, PutKeepsThePathOfTheFirstInsertAndOtherAccountsRows) {
  RawDatabase raw(directory());
  const WatchedFile first = found_pdf("w1", "acct-a", "/scans/return.pdf");
  ASSERT_TRUE(store_.put_watched("acct-a", "w1", first.path, first).ok());

  WatchedFile renamed = found_pdf("w1", "acct-a", "/scans/Filed/return.pdf");
  renamed.state = WatchedState::Filed;
  renamed.queue_item = "q1";
  // The second put with the same id replaces the `WatchedFile` but not the column, so the two
  // differ afterwards: "/scans/Filed/return.pdf" in the value, "/scans/return.pdf" in the column.
  ASSERT_TRUE(store_.put_watched("acct-a", "w1", renamed.path, renamed).ok());
  EXPECT_EQ(store_.watched_file("acct-a", "w1").value(), renamed);
  EXPECT_EQ(raw.text("SELECT path FROM watched WHERE id = 'w1'"), "/scans/return.pdf");

  const WatchedFile foreign = found_pdf("w1", "acct-b", "/other/x.pdf");
  // With an id already taken by another account the put succeeds but stores nothing, so an ok
  // result alone does not prove that a row was written.
  auto put = store_.put_watched("acct-b", "w1", foreign.path, foreign);
  ASSERT_TRUE(put.ok()) << put.error().debug();
  EXPECT_EQ(store_.watched_file("acct-a", "w1").value(), renamed);
  EXPECT_EQ(store_.watched_file("acct-b", "w1").error().kind(), Error::Kind::Sql);
  EXPECT_TRUE(store_.watched_files("acct-b").value().empty());
}

TEST_F(WatchedTest, APathHeldByAnotherRowOfTheAccountIsRefused) {
  const WatchedFile first = found_pdf("w1", "acct-a", "/scans/return.pdf");
  ASSERT_TRUE(store_.put_watched("acct-a", "w1", first.path, first).ok());

  const WatchedFile same_path = found_pdf("w2", "acct-a", "/scans/return.pdf");
  auto refused = store_.put_watched("acct-a", "w2", same_path.path, same_path);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), Error::Kind::Sql);
  EXPECT_EQ(store_.watched_files("acct-a").value(), std::vector{first});

  // Another account may hold the same path.
  const WatchedFile elsewhere = found_pdf("w3", "acct-b", "/scans/return.pdf");
  EXPECT_TRUE(store_.put_watched("acct-b", "w3", elsewhere.path, elsewhere).ok());
}

TEST_F(WatchedTest, PathColumnReplacesBytesThatAreNotUtf8) {
  RawDatabase raw(directory());
  const WatchedFile file = found_pdf("w1", "acct-a", "/scans/receipt.pdf");
  // The byte 0xE7 followed by "u" is not valid UTF-8 and becomes U+FFFD, the bytes EF BF BD, in
  // the column. The value is passed separately and comes back unchanged.
  ASSERT_TRUE(store_.put_watched("acct-a", "w1", "/scans/re\xe7u.pdf", file).ok());
  EXPECT_EQ(raw.text("SELECT path FROM watched WHERE id = 'w1'"), "/scans/re\xEF\xBF\xBDu.pdf");
  EXPECT_EQ(store_.watched_file("acct-a", "w1").value(), file);
}

TEST_F(WatchedTest, DeleteAndListStayWithinTheAccount) {
  for (const char* id : {"w2", "w1"}) {
    const WatchedFile file = found_pdf(id, "acct-a", std::string("/scans/") + id + ".pdf");
    ASSERT_TRUE(store_.put_watched("acct-a", id, file.path, file).ok());
  }
  // Deleting an id that belongs to another account is no error; it just removes nothing.
  EXPECT_TRUE(store_.delete_watched("acct-b", "w1").ok());
  EXPECT_EQ(store_.watched_files("acct-a").value().size(), 2u);
  ASSERT_TRUE(store_.delete_watched("acct-a", "w2").ok());
  EXPECT_EQ(store_.watched_files("acct-a").value(), std::vector{found_pdf("w1", "acct-a", "/scans/w1.pdf")});
}

}  // namespace
}  // namespace store_test
