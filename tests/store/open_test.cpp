#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "fixture.h"
#include "raw_database.h"

namespace store_test {
namespace {

namespace fs = std::filesystem;
using model::Error;

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

TEST(StoreOpenTest, MakesTheFolderOwnerOnlyWithItsSpool) {
  test_support::TempDir temp;
  const fs::path fresh = temp.path() / "a" / "b" / "data";
  const fs::path existing = temp.path() / "existing";
  fs::create_directory(existing);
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
  EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.text("PRAGMA user_version"), "3");
  EXPECT_EQ(raw.text("SELECT group_concat(name, ',') FROM "
                     "(SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name)"),
            "edits,edits_account,queue,queue_account,queue_unfinished,settings,watched");
}

TEST(StoreOpenTest, ReportsWhatCouldNotBeOpened) {
  test_support::TempDir temp;
  const fs::path blocker = temp.path() / "plain-file";
  std::ofstream(blocker) << "x";
  const fs::path database_is_folder = temp.path() / "folder-db";
  fs::create_directories(database_is_folder / "queue.sqlite");
  const fs::path database_is_garbage = temp.path() / "garbage-db";
  fs::create_directories(database_is_garbage);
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
