#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "fixture.h"
#include "raw_database.h"

namespace store_test {
namespace {

namespace fs = std::filesystem;
using model::Error;

// The mask drops the file type and keeps the setuid, setgid and sticky bits, so a comparison with
// 0700 also fails when one of those is set. A path that cannot be read gives 0, which fails the
// comparison too.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// The fresh folder lacks its parents "a" and "b" as well, so opening has to make the whole chain.
// The existing one has to be narrowed, not just accepted.
TEST(StoreOpenTest, MakesTheFolderOwnerOnlyWithItsSpool) {
  test_support::TempDir temp;
  const fs::path fresh = temp.path() / "a" / "b" / "data";
  const fs::path existing = temp.path() / "existing";
  fs::create_directory(existing);
  // Sets exactly 0755 whatever the umask, so the 0700 expected below can only come from opening
  // the store.
  fs::permissions(existing, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);

  for (const fs::path& directory : {fresh, existing}) {
    auto store = store::Store::open(directory);
    ASSERT_TRUE(store.ok()) << store.error().debug();
    EXPECT_EQ(mode_of(directory), 0700u) << directory;
    EXPECT_TRUE(fs::is_directory(directory / "spool")) << directory;
    EXPECT_EQ(store->spool_directory(), directory / "spool");
    EXPECT_TRUE(fs::is_regular_file(directory / "queue.sqlite")) << directory;
  }
}

TEST(StoreOpenTest, ReopeningKeepsRowsAndTheSchema) {
  test_support::TempDir temp;
  const fs::path directory = temp.path() / "data";
  {
    store::Store first = open_store(directory);
    ASSERT_TRUE(first.insert(queued("q1", "acct-a")).ok());
    ASSERT_TRUE(first.put_edit("acct-a", "e1", editing_session("e1", "acct-a")).ok());
    ASSERT_TRUE(first.put_watched("acct-a", "w1", "/scans/a.pdf", found_pdf("w1", "acct-a", "/scans/a.pdf")).ok());
    ASSERT_TRUE(first.set("close_hint_shown", true).ok());
  }
  store::Store again = open_store(directory);

  auto items = again.list("acct-a");
  ASSERT_TRUE(items.ok()) << items.error().debug();
  EXPECT_EQ(*items, std::vector{queued("q1", "acct-a")});
  auto session = again.edit("acct-a", "e1");
  ASSERT_TRUE(session.ok());
  EXPECT_EQ(*session, editing_session("e1", "acct-a"));
  auto file = again.watched_file("acct-a", "w1");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->path, "/scans/a.pdf");
  auto hint = again.setting<bool>("close_hint_shown");
  ASSERT_TRUE(hint.ok());
  EXPECT_EQ(*hint, std::optional<bool>(true));

  RawDatabase raw(directory);
  // SQLite keeps write-ahead-log mode in the database file, so this new connection reports it
  // without having set it.
  EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.text("PRAGMA user_version"), "3");
  // The inner query sorts the names before they are joined, and the filter leaves out SQLite's own
  // objects, such as the automatic indexes behind UNIQUE. A table or index added to the schema has
  // to be added to this list.
  EXPECT_EQ(raw.text("SELECT group_concat(name, ',') FROM "
                     "(SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name)"),
            "edits,edits_account,queue,queue_account,queue_unfinished,settings,watched,watched_account");
}

TEST(StoreOpenTest, AStoreOfTheFirstSchemaOpensWithItsRowsAndGainsTheLaterIndexes) {
  test_support::TempDir temp;
  const fs::path directory = temp.path() / "data";
  fs::create_directories(directory);
  {
    // This layout has all four tables but neither queue_unfinished nor watched_account. Its
    // user_version is already 3, the number a current store also carries, so the version cannot
    // tell the store that the indexes are missing.
    RawDatabase raw(directory);
    raw.exec(
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE queue (id TEXT PRIMARY KEY, account TEXT NOT NULL, source_identity TEXT, "
        "payload TEXT NOT NULL, created_at INTEGER NOT NULL DEFAULT (unixepoch()), "
        "cancel_requested INTEGER NOT NULL DEFAULT 0, UNIQUE(account, source_identity));"
        "CREATE INDEX queue_account ON queue(account, created_at);"
        "CREATE TABLE settings (key TEXT PRIMARY KEY, payload TEXT NOT NULL);"
        "CREATE TABLE edits (id TEXT PRIMARY KEY, account TEXT NOT NULL, payload TEXT NOT NULL, "
        "created_at INTEGER NOT NULL DEFAULT (unixepoch()));"
        "CREATE INDEX edits_account ON edits(account, created_at);"
        "CREATE TABLE watched (id TEXT PRIMARY KEY, account TEXT NOT NULL, path TEXT NOT NULL, "
        "payload TEXT NOT NULL, created_at INTEGER NOT NULL DEFAULT (unixepoch()), UNIQUE(account, path));"
        "PRAGMA user_version=3;");
  }
  {
    store::Store first = open_store(directory);
    ASSERT_TRUE(first.insert(queued("q1", "acct-a")).ok());
    // w2 goes in before w1, so the order w1, w2 expected at the end is not the order of insertion.
    for (const char* id : {"w2", "w1"}) {
      const std::string path = std::string("/scans/") + id + ".pdf";
      ASSERT_TRUE(first.put_watched("acct-a", id, path, found_pdf(id, "acct-a", path)).ok());
    }
  }
  {
    RawDatabase raw(directory);
    // Rows of an older second come first whatever their order of insertion.
    raw.exec("UPDATE watched SET created_at = created_at - 10 WHERE id = 'w1'");
    // Takes the file back to the first layout, now with rows in it, so the second open has to add
    // the indexes again. A plain DROP INDEX fails on a missing index, so this line also shows that
    // the first open had made both.
    raw.exec("DROP INDEX queue_unfinished; DROP INDEX watched_account");
  }
  store::Store again = open_store(directory);
  auto items = again.list("acct-a");
  ASSERT_TRUE(items.ok());
  EXPECT_EQ(*items, std::vector{queued("q1", "acct-a")});
  auto files = again.watched_files("acct-a");
  ASSERT_TRUE(files.ok());
  ASSERT_EQ(files->size(), 2u);
  EXPECT_EQ((*files)[0].id, "w1");
  EXPECT_EQ((*files)[1].id, "w2");
  RawDatabase raw(directory);
  EXPECT_EQ(raw.text("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                     "WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name)"),
            "edits_account,queue_account,queue_unfinished,watched_account");
}

// Each case fails at a different step: a plain file stands where a parent folder is needed (Io), a
// folder stands where the database file belongs (Sql), and a file is there but is no database
// (Sql).
TEST(StoreOpenTest, ReportsWhatCouldNotBeOpened) {
  test_support::TempDir temp;
  const fs::path blocker = temp.path() / "plain-file";
  std::ofstream(blocker) << "x";
  const fs::path database_is_folder = temp.path() / "folder-db";
  fs::create_directories(database_is_folder / "queue.sqlite");
  const fs::path database_is_garbage = temp.path() / "garbage-db";
  fs::create_directories(database_is_garbage);
  // The content must not be empty: SQLite takes a file of zero bytes for a new database and would
  // open it.
  std::ofstream(database_is_garbage / "queue.sqlite") << std::string(4096, 'z');

  struct Case {
    fs::path directory;
    Error::Kind kind;
  };
  const Case cases[] = {
      {blocker / "data", Error::Kind::Io},
      {database_is_folder, Error::Kind::Sql},
      {database_is_garbage, Error::Kind::Sql},
  };
  for (const Case& c : cases) {
    auto store = store::Store::open(c.directory);
    ASSERT_FALSE(store.ok()) << c.directory;
    EXPECT_EQ(store.error().kind(), c.kind) << c.directory << " " << store.error().debug();
    EXPECT_FALSE(store.error().causes().empty()) << c.directory;
  }
}

}  // namespace
}  // namespace store_test
