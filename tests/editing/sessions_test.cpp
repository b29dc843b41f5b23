/*
 * Takes edit sessions from begin to their end against a store and files in the fixture's temporary
 * folder. A session starts as a row in Opening, becomes Editing once opened finds its copy on
 * disk, and is ended by remove, finish, replace_if_stale or remove_abandoned. The tests look at
 * the row and the files together, because a row without its copy, or a folder that no row points
 * to, is what a careless end leaves behind. Where a test needs a row that begin would not make, it
 * changes the session in memory and stores it with put.
 */
#include "editing/sessions.h"

#include <fstream>

#include "editing/local_copy.h"
#include "editing/saving.h"
#include "editing/set_aside.h"
#include "fixture.h"
#include "spool/spool.h"

namespace {

using model::EditSession;
using model::EditState;
using editing_test::EditingTest;
using editing_test::FakeOpenFiles;
using open_files::Presence;

using SessionsTest = EditingTest;

TEST_F(SessionsTest, BeginStoresAnOpeningSessionAndCreatesNothingOnDisk) {
  auto session = editing::begin(store_, account_, "file-1", "Q3: Budget?.xlsx", 7, folder());
  ASSERT_TRUE(session.ok()) << session.error().debug();

  // The session id is made inside begin, so the expected path can be built only after the call:
  // data/editing, the first 12 characters of the account id, then the part taken from the session
  // id.
  auto expected_folder = dir_.path() / "data" / "editing" / account_.substr(0, 12) /
                         editing::folder_part(session->id);
  // The colon and the question mark each turn into an underscore on disk, while file_name further
  // down keeps the name exactly as given.
  EXPECT_EQ(session->local_path, expected_folder / "Q3_ Budget_.xlsx");
  // The text form of a UUID: 32 hex digits and 4 hyphens.
  EXPECT_EQ(session->id.size(), 36u);
  EXPECT_EQ(session->file_name, "Q3: Budget?.xlsx");
  EXPECT_EQ(session->state, EditState::Opening);
  // There is no copy to take a checksum of yet; opened records it.
  EXPECT_EQ(session->synced_checksum, "");
  EXPECT_EQ(session->base_version, 7u);
  EXPECT_EQ(session->copy_to, folder());
  // Only the path is decided here. Whatever writes the copy must make the folder, and a begin that
  // goes no further has nothing on disk to clear.
  EXPECT_FALSE(std::filesystem::exists(expected_folder));
  EXPECT_EQ(stored(*session), *session);
}

TEST_F(SessionsTest, BeginRefusesFilesThatCannotBeEdited) {
  // One name for each ground of refusal: no extension, the `~$` prefix of Office owner files
  // although .xlsx itself is editable, nothing but blanks and a dot, and an extension that is not
  // editable.
  for (const char* name : {"notes", "~$Budget.xlsx", " . ", "movie.mov"}) {
    auto session = editing::begin(store_, account_, "file-1", name, 1, folder());
    ASSERT_FALSE(session.ok()) << name;
    EXPECT_EQ(session.error().text(), "This file type can't be edited on this computer");
  }
  // The refusal has to come before the row is written, or an Opening row would stay behind for a
  // file that cannot be opened.
  EXPECT_TRUE(store_.edits(account_)->empty());
}

TEST_F(SessionsTest, OpenedRecordsTheDownloadedCopy) {
  auto session = open_copy("Budget.xlsx", "downloaded");
  EXPECT_EQ(session.state, EditState::Editing);
  // The checksum is taken from the file on disk. It is the baseline by which an untouched copy is
  // later told from a changed one.
  EXPECT_EQ(session.synced_checksum, *spool::checksum(session.local_path));
  EXPECT_EQ(stored(session), session);
}

TEST_F(SessionsTest, OpenedWithoutACopyStaysOpening) {
  auto begun = editing::begin(store_, account_, "file-1", "Budget.xlsx", 1, folder());
  // Nothing was written at the session's path, so opened fails with Io. The row stays in Opening,
  // the state that remove_abandoned clears at start.
  auto session = editing::opened(store_, account_, begun->id);
  ASSERT_FALSE(session.ok());
  EXPECT_TRUE(session.error().is(model::Error::Kind::Io));
  EXPECT_EQ(stored(*begun)->state, EditState::Opening);
}

TEST_F(SessionsTest, GetFindsSessionsOnlyThroughTheirAccount) {
  auto session = open_copy();
  EXPECT_EQ(*editing::get(store_, account_, session.id), session);
  // First the right id under a wrong account, then the right account with an unknown id. Both get
  // the same text, so the answer does not give away that another account holds the session.
  for (auto [account, id] : {std::pair{std::string("another"), session.id}, std::pair{account_, std::string("x")}}) {
    auto missing = editing::get(store_, account, id);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "This file is no longer open for editing");
  }
}

TEST_F(SessionsTest, OpenSessionForTakesTheOldestPastOpening) {
  ASSERT_TRUE(editing::begin(store_, account_, "file-1", "a.pdf", 1, folder()).ok());
  // A success that holds nullopt, not an error: the row exists, but a session still in Opening has
  // no copy ready to go back to.
  EXPECT_EQ(*editing::open_session_for(store_, account_, "file-1"), std::nullopt);

  auto older = open_copy("a.pdf");
  auto newer = open_copy("a.pdf");
  auto found = editing::open_session_for(store_, account_, older.file_uuid);
  ASSERT_TRUE(found.ok());
  // Two opened copies are there to choose from and the first one wins, so asking again leads back
  // to the same copy.
  EXPECT_EQ(*found, older);
  EXPECT_NE(older.id, newer.id);
  EXPECT_EQ(*editing::open_session_for(store_, account_, "another-file"), std::nullopt);
  EXPECT_EQ(*editing::open_session_for(store_, "another-account", older.file_uuid), std::nullopt);
}

TEST_F(SessionsTest, HoldsWork) {
  struct Case {
    const char* what;
    // A lambda without captures converts to this plain function pointer, so the bodies can call
    // only static helpers such as EditingTest::write.
    void (*change)(EditSession&);
    bool holds;
  };
  const Case cases[] = {
      {"unchanged copy", [](EditSession&) {}, false},
      {"changed copy", [](EditSession& s) { EditingTest::write(s.local_path, "v2"); }, true},
      {"missing copy", [](EditSession& s) { std::filesystem::remove(s.local_path); }, false},
      {"unreadable copy",
       [](EditSession& s) {
         // A folder in the file's place exists but cannot be read as a file. What cannot be read
         // cannot be shown to be unchanged, so it counts as work, while a copy that is gone does
         // not.
         std::filesystem::remove(s.local_path);
         std::filesystem::create_directory(s.local_path);
       },
       true},
      {"saving", [](EditSession& s) { s.state = EditState::Saving; }, true},
      {"conflict", [](EditSession& s) { s.state = EditState::Conflict; }, true},
      {"opening", [](EditSession& s) { s.state = EditState::Opening; }, true},
      {"pending version", [](EditSession& s) { s.pending_item = "item"; }, true},
      {"closing", [](EditSession& s) { s.closing = true; }, true},
  };
  for (const auto& c : cases) {
    auto session = open_copy();
    // The change is not stored with put. The state, pending_item and closing cases therefore hold
    // only if holds_work judges the session it is handed and not the row, which still says
    // Editing.
    c.change(session);
    EXPECT_EQ(editing::holds_work(store_, session), c.holds) << c.what;
  }
}

TEST_F(SessionsTest, ReplaceIfStale) {
  struct Case {
    const char* what;
    std::uint32_t latest;
    void (*change)(EditSession&);
    // What the fake probe would answer. The missing-copy cases say Open on purpose: if the probe
    // were asked, that answer would stop the replacement.
    Presence presence;
    bool replaced;
    // Zero means that the decision fell before the probe, which can be slow, was needed.
    int probes;
  };
  auto none = [](EditSession&) {};
  // The copies start at version 3. Latest 4 with an unchanged copy asks the probe once and
  // replaces; latest 3 or 2, or a changed copy, answers no without asking. A missing copy is
  // replaced whatever the version, as there is no file that an app could still hold.
  const Case cases[] = {
      {"same version", 3, none, Presence::Closed, false, 0},
      {"older version", 2, none, Presence::Closed, false, 0},
      {"changed copy", 4, [](EditSession& s) { EditingTest::write(s.local_path, "mine"); }, Presence::Closed, false,
       0},
      {"closed", 4, none, Presence::Closed, true, 1},
      {"unsure", 4, none, Presence::Unsure, true, 1},
      {"missing copy", 4, [](EditSession& s) { std::filesystem::remove(s.local_path); }, Presence::Open, true, 0},
      {"missing copy of the same version", 3, [](EditSession& s) { std::filesystem::remove(s.local_path); },
       Presence::Open, true, 0},
      {"missing copy of an older version", 2, [](EditSession& s) { std::filesystem::remove(s.local_path); },
       Presence::Open, true, 0},
  };
  for (const auto& c : cases) {
    auto session = open_copy("Budget.xlsx", "v1", 3);
    c.change(session);
    FakeOpenFiles probe;
    probe.answer = c.presence;
    auto replaced = editing::replace_if_stale(store_, account_, session.id, c.latest, probe);
    // Keeping the copy is a plain false, not an error, so the call has to succeed in the kept
    // cases too.
    ASSERT_TRUE(replaced.ok()) << c.what << ": " << replaced.error().debug();
    EXPECT_EQ(*replaced, c.replaced) << c.what;
    EXPECT_EQ(probe.calls, c.probes) << c.what;
    // Row and folder go together or stay together.
    EXPECT_EQ(stored(session).has_value(), !c.replaced) << c.what;
    EXPECT_EQ(std::filesystem::exists(session.local_path.parent_path()), !c.replaced) << c.what;
  }
}

TEST_F(SessionsTest, AStaleCopyStillOpenIsKept) {
  auto session = open_copy("Budget.xlsx", "v1", 3);
  FakeOpenFiles probe;
  // Unsure lets a stale, unchanged copy go, but Open stops it, and does so as an error because the
  // user has to close the file before anything can be done.
  probe.answer = Presence::Open;
  auto replaced = editing::replace_if_stale(store_, account_, session.id, 4, probe);
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error().text(), "A newer version is in Corvanta. Close this file in its app, then open it again");
  EXPECT_EQ(stored(session), session);
  EXPECT_TRUE(std::filesystem::exists(session.local_path));
}

// The probe may take seconds; a change saved meanwhile is work the copy holds.
TEST_F(SessionsTest, AStaleCopySavedWhileItIsProbedIsKept) {
  // Saving from inside the probe puts the change exactly between the first look at the copy and
  // its removal, with no need for threads or timing.
  struct SavedDuringProbe : open_files::OpenFiles {
    Presence presence(const std::filesystem::path& path) override {
      EditingTest::write(path, "saved while probed");
      // Unsure would allow the replacement, so only another look at the copy after the probe can
      // keep this save.
      return Presence::Unsure;
    }
  };
  auto session = open_copy("Budget.txt", "v1", 3);
  SavedDuringProbe probe;
  auto replaced = editing::replace_if_stale(store_, account_, session.id, 4, probe);
  ASSERT_TRUE(replaced.ok()) << replaced.error().debug();
  EXPECT_FALSE(*replaced);
  EXPECT_EQ(stored(session), session);
  std::ifstream copy(session.local_path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "saved while probed");
}

TEST_F(SessionsTest, RemoveDeletesRowAndFolderWithWhatTheProgramAndAnEditorLeftThere) {
  auto session = open_copy("Engagement.docx", "v1");
  auto folder = session.local_path.parent_path();
  // The four leftovers have different names, and an editor's names cannot be known beforehand. The
  // folder therefore has to go as a whole and not file by file.
  write(editing::SetAside::folder_for(session.local_path) / "Engagement.docx", "set aside by an attempt cut short");
  write(folder / "Engagement.partial", "a download cut short");
  write(folder / ".~lock.Engagement.docx#", "an editor's lock");
  write(folder / "Engagement.docx~", "an editor's backup");

  ASSERT_TRUE(editing::remove(store_, session).ok());
  EXPECT_FALSE(stored(session));
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::exists(folder.parent_path()));  // the account folder stays
}

TEST_F(SessionsTest, RemoveKeepsEverythingWhenTheFolderCannotBeSetAside) {
  auto session = unmovable_copy();

  auto removed = editing::remove(store_, session);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().text(), "Close the file in its app first, then try again");
  // The copy is moved aside before the row is deleted, so a move that fails can stop with nothing
  // changed. In the other order the row would be gone and the copy left without an owner.
  EXPECT_EQ(stored(session), session);
  EXPECT_TRUE(std::filesystem::exists(session.local_path));
}

TEST_F(SessionsTest, RemovePutsTheCopyBackWhenTheRowCannotBeDeleted) {
  auto session = open_copy();
  auto database = dir_.path() / "data" / "queue.sqlite";
  // A folder under the database's name cannot be opened as a database, so deleting the row fails
  // with Sql.
  std::filesystem::rename(database, dir_.path() / "moved.sqlite");
  std::filesystem::create_directory(database);

  auto removed = editing::remove(store_, session);
  ASSERT_FALSE(removed.ok());
  EXPECT_TRUE(removed.error().is(model::Error::Kind::Sql));
  EXPECT_TRUE(std::filesystem::exists(session.local_path));
  // A set-aside folder left here would look like the trace of an end cut short.
  EXPECT_FALSE(std::filesystem::exists(editing::SetAside::folder_for(session.local_path)));
}

TEST_F(SessionsTest, RowsWithACopyPathOfAnotherShapeStayButTheirFilesAreNeverTouched) {
  auto outside = dir_.path() / "outside";
  auto editing_folder = dir_.path() / "data" / "editing";
  std::filesystem::create_directories(editing_folder / "acc");
  // The link is made before its target exists, which the file system allows; the writes further
  // down create the target.
  std::filesystem::create_directory_symlink(outside, editing_folder / "acc" / "link");
  // In turn: a path elsewhere, one folder too few, `..` steps that leave the editing folder, a
  // `..` that stays inside it, and a link leading out. The last has the right number of folders,
  // so depth alone cannot tell it from a real copy.
  const std::filesystem::path paths[] = {
      outside / "a" / "Budget.xlsx",
      editing_folder / "a" / "Budget.xlsx",
      editing_folder / "a" / ".." / ".." / ".." / "outside" / "a" / "Budget.xlsx",
      editing_folder / "a" / "b" / ".." / "Budget.xlsx",
      editing_folder / "acc" / "link" / "Budget.xlsx",
  };
  // These are the files the five paths lead to. Followed by its text, the third path ends at
  // outside/a, the fourth at editing/a, and the fifth goes through the link to outside.
  write(outside / "a" / "Budget.xlsx", "not ours");
  write(outside / "Budget.xlsx", "not ours either");
  write(editing_folder / "a" / "Budget.xlsx", "nor this");
  for (const auto& path : paths) {
    auto session = open_copy();
    session.local_path = path;
    put(session);

    auto found = editing::get(store_, account_, session.id);
    ASSERT_TRUE(found.ok()) << path;
    EXPECT_EQ(stored(session), session) << "reading never deletes a row: " << path;
    // Finish has to succeed on such a row, or the edit could not be ended at all. It drops the row
    // and leaves the files unread.
    auto ended = editing::finish(store_, account_, session.id);
    ASSERT_TRUE(ended.ok()) << path << ": " << ended.error().debug();
    EXPECT_TRUE(ended->empty()) << "nothing outside is read or queued: " << path;
    EXPECT_FALSE(stored(session)) << path;
  }
  EXPECT_EQ(queued(), 0u);
  EXPECT_TRUE(std::filesystem::exists(outside / "a" / "Budget.xlsx"));
  EXPECT_TRUE(std::filesystem::exists(outside / "Budget.xlsx"));
  EXPECT_TRUE(std::filesystem::exists(editing_folder / "a" / "Budget.xlsx"));
}

// The data folder reached through another spelling (a symlinked home, another
// mount path): the session stays whole and ends as any other.
TEST_F(SessionsTest, ACopyStoredUnderAnotherSpellingOfTheDataFolderIsStillOurs) {
  auto session = open_copy();
  auto alias = dir_.path() / "alias";
  std::filesystem::create_directory_symlink(dir_.path() / "data", alias);
  // The part below the data folder stays the same and only the prefix changes, so data/editing/...
  // and alias/editing/... name one file.
  auto below = std::filesystem::relative(session.local_path, dir_.path() / "data");
  session.local_path = alias / below;
  put(session);

  auto found = editing::get(store_, account_, session.id);
  ASSERT_TRUE(found.ok()) << found.error().debug();
  // The path comes back as it was stored, not rewritten to the data folder's own spelling.
  EXPECT_EQ(*found, session);
  ASSERT_TRUE(editing::finish(store_, account_, session.id).ok());
  EXPECT_FALSE(stored(session));
  // Looked up through the real path, so the folder itself must be gone and not merely the link to
  // it.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "data" / below.parent_path())) << "its folder went with it";
}

TEST_F(SessionsTest, RemovingARowWithACopyPathElsewhereLeavesTheFileAlone) {
  auto session = open_copy();
  auto outside = dir_.path() / "outside" / "Budget.xlsx";
  write(outside, "not ours");
  session.local_path = outside;
  put(session);

  // No finish comes before this call, so remove itself has to tell that the path is not its own
  // and delete the row alone.
  ASSERT_TRUE(editing::remove(store_, session).ok());
  EXPECT_FALSE(stored(session));
  EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(SessionsTest, SessionsLeftOpeningAreRemovedAtStartWithTheirFoldersOnly) {
  auto cut_short = editing::begin(store_, account_, "file-1", "Budget.xlsx", 3, folder());
  ASSERT_TRUE(cut_short.ok());
  auto partial = cut_short->local_path;
  partial.replace_extension("partial");  // where a download writes until it is whole
  write(partial, "half a download");
  auto other_account = editing::begin(store_, "another-account", "file-2", "Notes.docx", 1, folder());
  ASSERT_TRUE(other_account.ok());
  auto elsewhere = editing::begin(store_, account_, "file-3", "Plan.xlsx", 1, folder());
  ASSERT_TRUE(elsewhere.ok());
  auto outside = dir_.path() / "outside" / "Plan.xlsx";
  write(outside, "not ours");
  // begin would not give such a path, so the row is rewritten with it while still in Opening.
  elsewhere->local_path = outside;
  put(*elsewhere);
  auto live = open_copy();

  auto removed = editing::remove_abandoned(store_);
  ASSERT_TRUE(removed.ok()) << removed.error().debug();
  // The cut-short session, the other account's and the one pointing elsewhere. The call takes no
  // account, so it reaches across accounts; the live session is in Editing and stays.
  EXPECT_EQ(*removed, 3u);
  EXPECT_FALSE(stored(*cut_short));
  EXPECT_FALSE(stored(*other_account));
  EXPECT_FALSE(stored(*elsewhere));
  EXPECT_FALSE(std::filesystem::exists(cut_short->local_path.parent_path()));
  EXPECT_TRUE(std::filesystem::exists(outside)) << "nothing outside the editing folder is touched";
  EXPECT_EQ(stored(live), live);
  EXPECT_TRUE(std::filesystem::exists(live.local_path));
}

}  // namespace
