/*
 * Tests how the folder scan decides which PDFs to offer and which stored records to keep. A
 * typical test writes files with chosen sizes and times, polls twice at least three seconds apart
 * on the fake clock, then compares the returned files with the stored records. `wall` supplies the
 * detection time and is separate from the polling clock, so either can move alone. The last two
 * tests call `watch.scan`, which takes its folders from the stored settings instead of from the
 * caller.
 */
#include "watched/folder_watch.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "fixture.h"
#include "store/raw_database.h"
#include "model/settings.h"
#include "watched/filing.h"

namespace fs = std::filesystem;

namespace watched_test {
namespace {

using model::WatchedFile;
using watched::WatchedFolder;
using model::WatchedState;

using FolderWatchTest = WatchedTest;

// Used where the order of a directory listing is not fixed, so that only the set of names is
// compared.
std::vector<std::string> sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

TEST_F(FolderWatchTest, OffersOnlyRegularPdfFilesDirectlyInTheFolder) {
  const std::uint64_t t = start_seconds + 10;
  // The first three names are offered: the extension may be upper case, and a dot or a lone
  // leading "~" does no harm. The rest fail on a leading dot, a leading "~$", another or no
  // extension, or a byte that is not valid UTF-8.
  for (const char* name : {"Return 2024.PDF", "a.b.pdf", "~memo.pdf", ".pdf", ".scan.pdf", "~$memo.pdf", "memo.pdfx",
                           "memo.pdf.tmp", "memo", "bad\xff.pdf"}) {
    write(folder / name, 10, t);
  }
  // These have acceptable names but are the wrong kind or in the wrong place: a directory, a link
  // to a real PDF, and files one level down.
  fs::create_directory(folder / "x.pdf");
  fs::create_directories(temp.path() / "elsewhere");
  write(temp.path() / "elsewhere" / "real.pdf", 10, t);
  fs::create_symlink(temp.path() / "elsewhere" / "real.pdf", folder / "y.pdf");
  fs::create_directories(folder / "sub");
  write(folder / "sub" / "inner.pdf", 10, t);
  fs::create_directories(folder / "Filed");
  write(folder / "Filed" / "old.pdf", 10, t);

  EXPECT_TRUE(poll(0s).files.empty());
  const watched::Polled polled = poll(3s);
  EXPECT_TRUE(polled.changed);
  EXPECT_EQ(sorted(names(polled.files)), (std::vector<std::string>{"Return 2024.PDF", "a.b.pdf", "~memo.pdf"}));
  EXPECT_EQ(sorted(names(records())), sorted(names(polled.files)));
}

TEST_F(FolderWatchTest, OffersAPdfOnceItHasStayedTheSameForThreeSeconds) {
  write(folder / "Return.pdf", 1234, start_seconds + 10);
  EXPECT_FALSE(poll(10s).changed);
  // First seen at 10 s, the file has been stable for 2.999 s here, one millisecond short; at 13 s
  // the wait is exactly three seconds, which is enough.
  EXPECT_FALSE(poll(12999ms).changed);
  EXPECT_TRUE(records().empty());

  const watched::Polled polled = poll(13s);
  ASSERT_EQ(polled.files.size(), 1u);
  EXPECT_TRUE(polled.changed);
  const WatchedFile& file = polled.files[0];
  EXPECT_EQ(file.account, account);
  EXPECT_EQ(file.path, folder / "Return.pdf");
  EXPECT_EQ(file.file_name, "Return.pdf");
  EXPECT_EQ(file.file_size, 1234u);
  EXPECT_EQ(file.modified, (start_seconds + 10) * 1'000'000'000);
  // The detection time is the wall clock at the offer, `start_seconds + 50`, not the file's own
  // time of `start_seconds + 10`.
  EXPECT_EQ(file.detected_at, wall);
  EXPECT_EQ(file.state, WatchedState::ToFile);
  EXPECT_EQ(file.queue_item, std::nullopt);
  EXPECT_EQ(records(), polled.files);
}

TEST_F(FolderWatchTest, GrowingAndEmptyPdfsAreNotOffered) {
  write(folder / "empty.pdf", 0, start_seconds + 10);
  for (int second = 0; second <= 12; ++second) {
    // The modification time stays the same on every write, so the size is what shows that the file
    // is still growing.
    write(folder / "growing.pdf", 100 + second, start_seconds + 10);
    EXPECT_TRUE(poll(std::chrono::seconds(second)).files.empty()) << second;
  }
  // The last write, 112 bytes, is first seen at 12 s. At 14 s it has been stable for two seconds
  // only, and at 15 s for the three it needs.
  EXPECT_TRUE(poll(14s).files.empty());
  EXPECT_EQ(names(poll(15s).files), std::vector<std::string>{"growing.pdf"});
  EXPECT_TRUE(poll(60s).files.empty());
}

TEST_F(FolderWatchTest, JudgesEachPdfByWhenWatchingBeganAndWhatWasThere) {
  constexpr std::uint64_t since = start_seconds;
  struct Case {
    const char* label;
    std::optional<std::set<std::string>> existing;
    const char* name;
    std::uint64_t modified;
    bool offered;
  };
  // Without a list of existing names, a PDF counts as new when its time is `since` or later. With
  // a list, a name missing from it is new however old its time, and a listed name needs a newer
  // time. So "a.pdf" dated `since - 100` is offered when the list holds only "other.pdf".
  const Case cases[] = {
      {"older, judged by time", std::nullopt, "a.pdf", since - 1, false},
      {"same second as since", std::nullopt, "a.pdf", since, true},
      {"newer than since", std::nullopt, "a.pdf", since + 1, true},
      {"present at the start, untouched", std::set<std::string>{"a.pdf"}, "a.pdf", since - 1, false},
      {"present at the start, modified since", std::set<std::string>{"a.pdf"}, "a.pdf", since + 1, true},
      {"folder had no PDFs", std::set<std::string>{}, "a.pdf", since - 100, true},
      {"moved in with an old time", std::set<std::string>{"other.pdf"}, "a.pdf", since - 100, true},
  };
  for (const Case& c : cases) {
    const fs::path dir = temp.path() / c.label;
    fs::create_directory(dir);
    write(dir / c.name, 10, c.modified);
    const std::vector<WatchedFolder> folders{{dir, since, c.existing}};
    // Each case polls its own directory alone, first to see the file and then 3 s later to let it
    // settle. Adding to `clock` keeps time running forward across the cases.
    poll(clock + 10s, folders);
    EXPECT_EQ(poll(clock + 3s, folders).files.size(), c.offered ? 1u : 0u) << c.label;
  }
}

TEST_F(FolderWatchTest, StartNotesThePdfNamesPresentAndTheTime) {
  write(folder / "a.pdf", 1, start_seconds);
  write(folder / "B.PDF", 1, start_seconds);
  write(folder / "notes.txt", 1, start_seconds);
  write(folder / ".hidden.pdf", 1, start_seconds);
  fs::create_directory(folder / "x.pdf");
  // Reading the clock before and after brackets `since`, so the check holds even when the second
  // changes during the call.
  const std::uint64_t before = watched::system_seconds();
  const auto started = watched::start_watching(folder);
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started->path, folder);
  EXPECT_GE(started->since, before);
  EXPECT_LE(started->since, watched::system_seconds());
  // Names are noted without looking at what they belong to, so the directory "x.pdf" is listed
  // too; the hidden and the non-PDF names are not.
  EXPECT_EQ(started->existing, (std::set<std::string>{"B.PDF", "a.pdf", "x.pdf"}));

  fs::create_directory(temp.path() / "empty");
  // An empty set says that the folder held no PDFs, which differs from an absent set, where files
  // are judged by time alone.
  EXPECT_EQ(watched::start_watching(temp.path() / "empty")->existing, std::set<std::string>{});
  const auto missing = watched::start_watching(temp.path() / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), model::Error::Kind::Io);
}

TEST_F(FolderWatchTest, DeletedPdfsLoseTheirRecords) {
  const WatchedFile waiting = offer("waiting.pdf");
  const WatchedFile dismissed = offer("dismissed.pdf");
  ASSERT_TRUE(watched::dismiss(store, account, dismissed.id).ok());

  // A missing file needs no settling time: its record goes on the first pass that does not find
  // it.
  fs::remove(dismissed.path);
  watched::Polled polled = poll(clock + 2s);
  EXPECT_FALSE(polled.changed) << "a dismissed PDF is not listed";
  EXPECT_EQ(names(records()), std::vector<std::string>{"waiting.pdf"});

  fs::remove(waiting.path);
  polled = poll(clock + 2s);
  EXPECT_TRUE(polled.changed);
  EXPECT_TRUE(polled.files.empty());
  EXPECT_TRUE(records().empty());
}

// The PDF found in place is what keeps a record; a link in its place is
// judged by where it leads, as the rule for stored paths resolves it.
TEST_F(FolderWatchTest, AWaitingPdfReplacedByALinkStaysOnlyWhileTheLinkLeadsIntoTheFolder) {
  const WatchedFile inside = offer("inside.pdf");
  const WatchedFile outside = offer("outside.pdf");
  const WatchedFile other = offer("other.pdf");
  const fs::path elsewhere = temp.path() / "Elsewhere";
  fs::create_directory(elsewhere);
  // Same size and time as the PDF it stands in for, so the two links differ in where they lead:
  // one to "other.pdf" in the watched folder, the other out of it.
  write(elsewhere / "outside.pdf", 100, start_seconds + 10);
  for (const WatchedFile& file : {inside, outside}) fs::remove(file.path);
  fs::create_symlink(other.path, inside.path);
  fs::create_symlink(elsewhere / "outside.pdf", outside.path);

  const watched::Polled polled = poll(clock + 2s);
  EXPECT_TRUE(polled.changed);
  EXPECT_TRUE(polled.files.empty()) << "links are never offered";
  EXPECT_EQ(names(records()), (std::vector<std::string>{"inside.pdf", "other.pdf"}));
}

TEST_F(FolderWatchTest, UnwatchedFolderLosesItsWaitingAndDismissedRecordsOnly) {
  offer("waiting.pdf");
  const WatchedFile dismissed = offer("dismissed.pdf");
  ASSERT_TRUE(watched::dismiss(store, account, dismissed.id).ok());
  WatchedFile filing = offer("filing.pdf");
  // A record in the `Filing` state must outlive the watching of its folder, unlike the waiting and
  // dismissed ones.
  filing.state = WatchedState::Filing;
  filing.queue_item = "no-such-item";
  ASSERT_TRUE(store.put_watched(account, filing.id, filing.path, filing).ok());

  const watched::Polled polled = poll(clock + 2s, {});
  EXPECT_TRUE(polled.changed);
  EXPECT_EQ(records(), std::vector<WatchedFile>{filing});
  EXPECT_TRUE(fs::exists(folder / "waiting.pdf")) << "files stay where they are";
}

TEST_F(FolderWatchTest, RecordsOfAFolderWatchedUnderAnotherSpellingStay) {
  const WatchedFile file = offer("a.pdf");
  // The trailing slashes give a different path text for the same directory. Matching records to
  // folders by plain text would drop this one as unwatched.
  const WatchedFolder respelled{fs::path(folder.string() + "//"), start_seconds, std::nullopt};
  const watched::Polled polled = poll(clock + 5s, {respelled});
  EXPECT_FALSE(polled.changed);
  EXPECT_EQ(records(), std::vector<WatchedFile>{file});
}

TEST_F(FolderWatchTest, AnIdlePassStoresNothing) {
  const WatchedFile first = offer("a.pdf");
  const WatchedFile second = offer("b.pdf");
  // Moves the wall clock on, so that a record written again with a fresh detection time would show
  // up in the comparison below.
  wall += 100;
  for (auto later : {2s, 30s}) {
    const watched::Polled polled = poll(clock + later);
    EXPECT_FALSE(polled.changed);
    EXPECT_TRUE(polled.files.empty());
  }
  EXPECT_EQ(records(), (std::vector<WatchedFile>{first, second})) << "detected_at must not move";
}

TEST_F(FolderWatchTest, ADismissedPdfThatChangesIsOfferedAgainUnderItsId) {
  const WatchedFile dismissed = offer("a.pdf", 100);
  ASSERT_TRUE(watched::dismiss(store, account, dismissed.id).ok());
  // Both size and time change, so the PDF has to settle again: the pass at 2 s only notices the
  // change, and the one 3 s later offers it.
  write(dismissed.path, 150, start_seconds + 20);
  wall += 100;
  EXPECT_TRUE(poll(clock + 2s).files.empty());
  const watched::Polled polled = poll(clock + 3s);
  ASSERT_EQ(polled.files.size(), 1u);
  const WatchedFile& again = polled.files[0];
  EXPECT_EQ(again.id, dismissed.id);
  EXPECT_EQ(again.state, WatchedState::ToFile);
  EXPECT_EQ(again.file_size, 150u);
  EXPECT_EQ(again.detected_at, wall);
}

TEST_F(FolderWatchTest, APdfBeingFiledIsNotOfferedWhenItChanges) {
  for (WatchedState state : {WatchedState::Filing, WatchedState::Filed}) {
    WatchedFile file = offer(state == WatchedState::Filing ? "filing.pdf" : "filed.pdf");
    file.state = state;
    file.queue_item = "no-such-item";
    ASSERT_TRUE(store.put_watched(account, file.id, file.path, file).ok());
    // The same kind of change gets a dismissed PDF offered again. The second pass comes 5 s after
    // the first, well past the settling time, so an empty result is not just a matter of waiting.
    write(file.path, 999, start_seconds + 30);
    poll(clock + 2s);
    EXPECT_TRUE(poll(clock + 5s).files.empty());
    // A filed PDF that changed is put back to waiting, not offered as new.
    EXPECT_EQ(record(file.id).state, state == WatchedState::Filing ? WatchedState::Filing : WatchedState::ToFile);
  }
}

TEST_F(FolderWatchTest, StoresTheFirstFolderBeforeTheSecond) {
  const fs::path second = temp.path() / "Second";
  fs::create_directory(second);
  write(second / "b.pdf", 10, start_seconds + 10);
  write(folder / "a.pdf", 10, start_seconds + 10);
  // The folder with "b.pdf" is put first, so the expected order follows the list of folders and
  // not the names.
  const std::vector<WatchedFolder> folders{{second, start_seconds, std::nullopt}, watched_folder()};
  poll(0s, folders);
  EXPECT_EQ(names(poll(3s, folders).files), (std::vector<std::string>{"b.pdf", "a.pdf"}));
}

TEST_F(FolderWatchTest, NamesThatAreNotUtf8AreSkippedNotFatal) {
  // Here the folder's own name is not valid UTF-8, so even its well-named "a.pdf" is skipped,
  // while the other folder is still scanned.
  const fs::path odd = temp.path() / "Scans \xfe";
  fs::create_directory(odd);
  write(odd / "a.pdf", 10, start_seconds + 10);
  write(folder / "b\xfe.pdf", 10, start_seconds + 10);
  write(folder / "c.pdf", 10, start_seconds + 10);
  const std::vector<WatchedFolder> folders{{odd, start_seconds, std::nullopt}, watched_folder()};
  poll(0s, folders);
  EXPECT_EQ(names(poll(3s, folders).files), std::vector<std::string>{"c.pdf"});
}

TEST_F(FolderWatchTest, SettingsThatCannotBeReadSkipTheScan) {
  const WatchedFile file = offer("a.pdf");
  const std::string key = "settings:" + account;

  // Unreadable settings must fail the scan and not count as an empty list of folders, since that
  // would delete the waiting record.
  ASSERT_TRUE(store.set<std::string>(key, "not settings").ok());
  EXPECT_FALSE(watch.scan(store, account, clock + 2s).ok());
  EXPECT_EQ(records(), std::vector<WatchedFile>{file});

  model::Settings watching;
  watching.watched_folders = {watched_folder()};
  ASSERT_TRUE(store.set(key, watching).ok());
  auto scanned = watch.scan(store, account, clock + 4s);
  ASSERT_TRUE(scanned.ok());
  EXPECT_FALSE(scanned->changed);
  EXPECT_EQ(records(), std::vector<WatchedFile>{file});
}

TEST_F(FolderWatchTest, NoStoredSettingsMeansNoWatchedFolders) {
  offer("a.pdf");
  // With no settings row at all the scan succeeds with no folders, so the waiting record is
  // dropped, as for a folder no longer watched.
  store_test::RawDatabase(store.directory()).exec("DELETE FROM settings WHERE key = 'settings:" + account + "'");
  auto scanned = watch.scan(store, account, clock + 2s);
  ASSERT_TRUE(scanned.ok());
  EXPECT_TRUE(scanned->changed);
  EXPECT_TRUE(records().empty());
}

}  // namespace
}  // namespace watched_test
