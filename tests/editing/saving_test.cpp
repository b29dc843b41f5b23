/*
 * Takes edit sessions through saving, with real files in a temporary folder: a changed copy
 * becomes a queue item, and the outcome of that item then moves the session on or ends it. A test
 * gets its session from open_copy, unmovable_copy or saving(), calls the editing functions, and
 * reads the row back with stored() to see what was kept. States that are awkward to reach by
 * normal calls are written straight into the row with put(). Where reading must be denied, the
 * call runs in a child process without root's rights and the parent checks what it left behind.
 */
#include "editing/saving.h"

#include <functional>

#include "editing/local_copy.h"
#include "editing/sessions.h"
#include "editing/set_aside.h"
#include "fixture.h"
#include "spool/spool.h"
#include "support/files.h"
#include "support/unprivileged.h"

namespace {

using model::EditSession;
using model::EditState;
using editing_test::EditingTest;
using model::QueueItem;

class SavingTest : public EditingTest {
 protected:
  // A session whose changed copy is on its way up.
  std::pair<EditSession, QueueItem> saving(const std::string& change = "v2") {
    auto session = open_copy();
    write(session.local_path, change);
    auto item = editing::queue_if_changed(store_, account_, session);
    if (!item.ok() || !*item) throw std::runtime_error("nothing queued");
    // The row is read again because `session` still holds the state from before the queuing; the
    // row now has the state Saving and the item's id as `pending_item`.
    return {*stored(session), **item};
  }

  // Ended means that both the row and the session's folder are gone, and with the folder the copy.
  void expect_ended(const EditSession& session) {
    EXPECT_FALSE(stored(session));
    EXPECT_FALSE(std::filesystem::exists(session.local_path.parent_path()));
  }
};

TEST_F(SavingTest, AnUnchangedCopyQueuesNothing) {
  auto session = open_copy();
  auto item = editing::queue_if_changed(store_, account_, session);
  ASSERT_TRUE(item.ok());
  EXPECT_FALSE(*item);
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(stored(session), session);
}

TEST_F(SavingTest, AChangedCopyIsQueuedAsANewVersion) {
  auto [session, item] = saving("v2");
  EXPECT_EQ(session.state, EditState::Saving);
  EXPECT_EQ(session.pending_item, item.id);
  ASSERT_TRUE(item.version_of);
  // The 3 is the version open_copy begins with by default: the version the change was made on, not
  // the one it will become.
  EXPECT_EQ(*item.version_of, (model::VersionTarget{session.file_uuid, folder().client_uuid, 3, session.id}));
  EXPECT_EQ(item.file_name, "Budget.xlsx");
  // A new version goes to a file that exists already, so it names its target in `version_of` and
  // has no destination folder. Changes saved as a copy have it the other way round.
  EXPECT_EQ(item.destination, std::nullopt);
  EXPECT_EQ(item.checksum, *spool::checksum(session.local_path));
  EXPECT_EQ(*store_.item(account_, item.id), item);
}

TEST_F(SavingTest, ASessionThatMovedOnSinceItWasReadQueuesNothing) {
  auto session = open_copy();
  write(session.local_path, "v2");
  auto moved = session;
  moved.state = EditState::Conflict;
  put(moved);

  // The call is handed the session as it was read, still Editing, while the row says Conflict. The
  // row decides, and the checks below also want no captured file left in the spool.
  auto item = editing::queue_if_changed(store_, account_, session);
  ASSERT_TRUE(item.ok());
  EXPECT_FALSE(*item);
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(spool_files(), 0u);
  EXPECT_EQ(stored(session), moved);
}

TEST_F(SavingTest, Finish) {
  struct Case {
    const char* what;
    void (*change)(EditSession&);
    std::size_t items;
    bool ends;
  };
  // An unchanged copy, a missing one and a download still under way leave nothing to save, so the
  // edit ends at once. A changed copy keeps the row until its version has landed.
  const Case cases[] = {
      {"unchanged copy", [](EditSession&) {}, 0, true},
      {"missing copy", [](EditSession& s) { std::filesystem::remove(s.local_path); }, 0, true},
      {"opening", [](EditSession& s) { s.state = EditState::Opening; }, 0, true},
      {"changed copy", [](EditSession& s) { EditingTest::write(s.local_path, "v2"); }, 1, false},
  };
  for (const auto& c : cases) {
    auto session = open_copy();
    c.change(session);
    // The row is written after the change, so that a state set by the case reaches the store; a
    // change to the file needs no new row.
    put(session);
    auto items = editing::finish(store_, account_, session.id);
    ASSERT_TRUE(items.ok()) << c.what << ": " << items.error().debug();
    ASSERT_EQ(items->size(), c.items) << c.what;
    if (c.ends) {
      expect_ended(session);
      continue;
    }
    auto after = stored(session);
    ASSERT_TRUE(after) << c.what;
    EXPECT_EQ(after->state, EditState::Saving);
    // `closing` is how the wish to stop outlives this call: saved() reads it later and ends the
    // edit if the copy has not changed again.
    EXPECT_TRUE(after->closing);
    EXPECT_EQ(after->pending_item, items->front().id);
  }
}

TEST_F(SavingTest, FinishWhileSavingOnlyMarksClosing) {
  auto [session, item] = saving();
  auto items = editing::finish(store_, account_, session.id);
  ASSERT_TRUE(items.ok());
  EXPECT_TRUE(items->empty());
  // A version is on its way already, so finish queues no second one and changes nothing but
  // `closing`.
  auto expected = session;
  expected.closing = true;
  EXPECT_EQ(stored(session), expected);
}

TEST_F(SavingTest, FinishRefusesRefusedOrFailedVersions) {
  // In both states the changes have not become a version, and ending the edit would delete the
  // copy that holds them. The row must stay as it was, without `closing`, until the user has
  // chosen.
  for (auto state : {EditState::Conflict, EditState::Failed}) {
    auto session = open_copy();
    session.state = state;
    put(session);
    auto items = editing::finish(store_, account_, session.id);
    ASSERT_FALSE(items.ok());
    EXPECT_EQ(items.error().text(), "Save your changes as a copy or discard them first");
    EXPECT_EQ(stored(session), session);
  }
}

// A copy the program may not act on may still hold changes: the edit does
// not end as saved.
TEST_F(SavingTest, FinishRefusesACopyThatLiesOutsideTheEditingFolder) {
  const struct {
    const char* what;
    std::function<std::filesystem::path(EditSession&)> place;  // answers where the copy now is
  } cases[] = {
      {"its own folder gone, its stored path leading elsewhere",
       [&](EditSession& session) {
         std::filesystem::remove_all(session.local_path.parent_path());
         // The stored path now leads to a file that exists but lies outside the editing folder.
         // Finish must answer with an error here; taking the copy for missing would end the edit,
         // as it does for a copy that is simply gone.
         session.local_path = dir_.path() / "outside" / "Budget.xlsx";
         write(session.local_path, "changes of its own");
         return session.local_path;
       }},
      {"its account's folder moved to another disk and linked back, its stored path gone",
       [&](EditSession& session) {
         write(session.local_path, "changes of its own");
         const auto account_folder = session.local_path.parent_path().parent_path();
         const auto other_disk = dir_.path() / "other-disk" / account_folder.filename();
         std::filesystem::create_directories(other_disk.parent_path());
         // The other disk is played by another folder in the same temporary directory, because a
         // rename cannot cross file systems. What matters is that the account's folder can now be
         // reached only through a link.
         std::filesystem::rename(account_folder, other_disk);
         std::filesystem::create_directory_symlink(other_disk, account_folder);
         const auto copy = session.local_path;
         // No "linked-home" exists, so the stored path leads nowhere. The real place was kept in
         // `copy` beforehand, for the check that its content is untouched.
         session.local_path = dir_.path() / "linked-home" / std::filesystem::relative(copy, dir_.path());
         return copy;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto session = open_copy();
    const auto copy = c.place(session);
    put(session);
    auto items = editing::finish(store_, account_, session.id);
    ASSERT_FALSE(items.ok());
    EXPECT_TRUE(items.error().is(model::Error::Kind::Io));
    // The edit is still open and not marked as closing, so Stop editing can be asked for again.
    EXPECT_EQ(stored(session), session);
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(test_support::read_file(copy), "changes of its own");
  }
}

// A folder on the copy's way that may not be read past (a backup tool's
// permissions, a security module's denial, a failing network home) says
// nothing of whether the copy is there: Stop editing keeps the change and
// saves it once the folder can be read.
TEST_F(SavingTest, FinishRefusesACopyThatMayNotBeLookedAt) {
  const auto editing_folder = editing::editing_root(store_.directory());
  const struct {
    const char* what;
    bool reached_by_another_path;  // the stored path, spelled by an earlier start, is gone
    bool whole_editing_folder;
    bool own_folder_gone;  // the copy lies only at its stored path, in a folder of its own
  } cases[] = {
      {"the editing folder", false, true, false},
      {"the session's own folder", false, false, false},
      {"the session's own folder, the data folder since reached by another path", true, false, false},
      {"the folder of its stored path, its own folder gone", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The last case needs a copy that does not lie in the folder derived from its session's id,
    // which is what unmovable_copy provides.
    auto session = c.own_folder_gone ? unmovable_copy() : open_copy();
    const auto copy = session.local_path;
    write(copy, "v2");
    if (c.reached_by_another_path) {
      session.local_path = dir_.path() / "linked-home" / std::filesystem::relative(copy, dir_.path());
      put(session);
    }
    // Earlier rounds of the loop queue a version of their own at their end, so the count is
    // compared with the one before the call and not with zero.
    const std::size_t before = queued();
    const auto locked = c.whole_editing_folder ? editing_folder : copy.parent_path();
    // Permission bits do not stop root, so the call has to run as another user. That user is given
    // the files first, so that the locked folder is all that stands in its way.
    test_support::give_to_unprivileged_user(dir_.path());
    std::filesystem::permissions(locked, std::filesystem::perms::none);

    // The child answers with a text and the parent judges it, because a gtest failure recorded in
    // a child process would not reach the parent.
    const std::string finished = test_support::in_child([&] {
      if (!test_support::drop_root()) return std::string("root's rights could not be given up");
      auto items = editing::finish(store_, account_, session.id);
      if (items) return "ended with OK and " + std::to_string(items->size()) + " version(s) queued";
      return (items.error().is(model::Error::Kind::Io) ? "Io: " : "another error: ") + items.error().debug();
    });
    // The folder is opened again before anything is checked: the parent may not be root either,
    // and could then neither read the copy nor clear away the temporary folder.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);

    EXPECT_TRUE(finished.starts_with("Io: ")) << finished;
    EXPECT_EQ(stored(session), session);
    EXPECT_EQ(queued(), before);
    EXPECT_EQ(test_support::read_file(copy), "v2");

    // The same request on the same session now goes through, which shows that the refusal lost
    // nothing: the row and the changed copy were enough to queue the version.
    auto items = editing::finish(store_, account_, session.id);
    ASSERT_TRUE(items.ok()) << items.error().debug();
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(test_support::read_file(items->front().spool), "v2");
    EXPECT_EQ(items->front().version_of->edit_id, session.id);
    auto saving = stored(session);
    ASSERT_TRUE(saving);
    EXPECT_EQ(saving->state, EditState::Saving);
    EXPECT_TRUE(saving->closing);
  }
}

TEST_F(SavingTest, SavedAfterFinishEndsTheEditWhenTheCopyIsUnchanged) {
  auto [session, item] = saving();
  ASSERT_TRUE(editing::finish(store_, account_, session.id).ok());

  auto after = editing::saved(store_, account_, item, 9, 1'700'000'000);
  ASSERT_TRUE(after.ok()) << after.error().debug();
  // The answer has two layers: ok() tells whether the call worked, and the value inside is the
  // session that goes on, or none when the edit has ended.
  EXPECT_FALSE(*after);
  expect_ended(session);
}

TEST_F(SavingTest, SavedAfterFinishEndsTheEditWhenTheCopyCannotBeRead) {
  auto [session, item] = saving();
  ASSERT_TRUE(editing::finish(store_, account_, session.id).ok());
  std::filesystem::remove(session.local_path);
  std::filesystem::create_directory(session.local_path);  // there, but no file to read

  // Three ways of not getting at the copy are told apart. A folder in its place ends the edit
  // here, while a missing copy and one whose permissions deny reading keep it, as the next two
  // tests show.
  auto after = editing::saved(store_, account_, item, 9, 1'700'000'000);
  ASSERT_TRUE(after.ok()) << after.error().debug();
  EXPECT_FALSE(*after);
  expect_ended(session);
}

// An editor that saves by deleting and rewriting leaves a moment without the
// copy: the version landing then must not end the edit under it.
TEST_F(SavingTest, SavedAfterFinishKeepsTheEditWhileTheCopyIsMissing) {
  auto [session, item] = saving();
  ASSERT_TRUE(editing::finish(store_, account_, session.id).ok());
  std::filesystem::remove(session.local_path);

  auto after = editing::saved(store_, account_, item, 9, 1'700'000'000);
  ASSERT_TRUE(after.ok()) << after.error().debug();
  ASSERT_TRUE(*after);
  EXPECT_EQ((*after)->state, EditState::Editing);
  // The version has landed all the same, so nothing is pending any more, even though the edit goes
  // on.
  EXPECT_FALSE((*after)->pending_item);
  EXPECT_EQ(stored(session), **after);
  EXPECT_TRUE(std::filesystem::exists(session.local_path.parent_path())) << "the session folder stays";
}

// A copy that may not be read (a security module's denial, say) may hold a
// change saved after the version was captured: the landing version does not
// end the edit and delete it.
TEST_F(SavingTest, SavedAfterFinishKeepsTheEditWhenTheCopyMayNotBeRead) {
  auto [session, item] = saving("v2");
  ASSERT_TRUE(editing::finish(store_, account_, session.id).ok());
  test_support::give_to_unprivileged_user(dir_.path());
  std::filesystem::permissions(session.local_path, std::filesystem::perms::none);

  // `item` is a structured binding, which some compilers do not let a lambda capture by reference;
  // the init capture gives the lambda a variable of its own.
  const std::string landed = test_support::in_child([&, item = item] {
    if (!test_support::drop_root()) return std::string("root's rights could not be given up");
    auto after = editing::saved(store_, account_, item, 9, 1'700'000'000);
    if (!after) return after.error().debug();
    return std::string(*after ? "the edit goes on" : "the edit ended");
  });
  std::error_code gone;  // so that a copy deleted under the test shows in what the test checks
  std::filesystem::permissions(session.local_path, std::filesystem::perms::owner_all, gone);

  EXPECT_EQ(landed, "the edit goes on");
  auto kept = stored(session);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->state, EditState::Editing);
  // The wish to close is dropped along with the pending item, so ending this edit takes another
  // Stop editing.
  EXPECT_FALSE(kept->closing);
  // The landed version becomes the new base although the copy could not be read; a later change is
  // then made on version 9 and not on 3.
  EXPECT_EQ(kept->base_version, 9u);
  EXPECT_EQ(test_support::read_file(session.local_path), "v2");
}

TEST_F(SavingTest, SavedKeepsEditingWhenTheCopyChangedAgain) {
  auto [session, item] = saving("v2");
  ASSERT_TRUE(editing::finish(store_, account_, session.id).ok());
  write(session.local_path, "v3");

  auto after = editing::saved(store_, account_, item, 9, 1'700'000'123);
  ASSERT_TRUE(after.ok());
  ASSERT_TRUE(*after);
  // Starts from the session as it was while saving and lists each field that landing changes; the
  // comparison of whole sessions catches a change to any other field.
  auto expected = session;
  expected.state = EditState::Editing;
  expected.pending_item.reset();
  expected.closing = false;
  // This is the checksum of the captured "v2", not of the "v3" now on disk. The copy therefore
  // still differs from what was synced, and the next look at it finds a change to queue.
  expected.synced_checksum = item.checksum;
  // The number comes from the caller and is not counted up from the base: it goes from 3 to 9
  // here.
  expected.base_version = 9;
  expected.saved_version = 9;
  expected.saved_at = 1'700'000'123;
  EXPECT_EQ(**after, expected);
  EXPECT_EQ(stored(session), expected);
}

TEST_F(SavingTest, SavedGoesOnWhenTheFinishedCopyCannotBeSetAside) {
  auto session = unmovable_copy();
  write(session.local_path, "v2");
  auto items = editing::finish(store_, account_, session.id);
  ASSERT_TRUE(items.ok() && items->size() == 1);

  // The copy matches the version that landed, so the edit would end, but its folder cannot take
  // the longer name that setting it aside needs. The call still succeeds and answers with a
  // session that is open again.
  auto after = editing::saved(store_, account_, items->front(), 4, 1);
  ASSERT_TRUE(after.ok());
  ASSERT_TRUE(*after);
  EXPECT_EQ((*after)->state, EditState::Editing);
  EXPECT_FALSE((*after)->closing);
  EXPECT_EQ(stored(session), **after);
}

TEST_F(SavingTest, OutcomesMoveThePendingSession) {
  {
    auto [session, item] = saving();
    ASSERT_TRUE(editing::finish(store_, account_, session.id).ok());
    auto failed = editing::failed(store_, account_, item);
    ASSERT_TRUE(failed.ok() && *failed);
    EXPECT_EQ((*failed)->state, EditState::Failed);
    // A failed version keeps its item and its `closing` mark, so that a retry can take up the same
    // item and the edit can still end once it lands.
    EXPECT_EQ((*failed)->pending_item, item.id);
    EXPECT_TRUE((*failed)->closing);

    ASSERT_TRUE(editing::retrying(store_, account_, item).ok());
    EXPECT_EQ(stored(session)->state, EditState::Saving);
  }
  // Settling, unlike failing, finishes with the item: the pending id and the `closing` mark are
  // both cleared, whichever state is asked for.
  for (auto state : {EditState::Conflict, EditState::Editing}) {
    auto [session, item] = saving();
    ASSERT_TRUE(editing::finish(store_, account_, session.id).ok());
    auto settled = editing::settle(store_, account_, item, state);
    ASSERT_TRUE(settled.ok() && *settled);
    EXPECT_EQ((*settled)->state, state);
    EXPECT_EQ((*settled)->pending_item, std::nullopt);
    EXPECT_FALSE((*settled)->closing);
    EXPECT_EQ(stored(session), **settled);
  }
}

TEST_F(SavingTest, OutcomesForAnItemThatIsNotPendingChangeNothing) {
  auto [session, pending] = saving();
  // Three near misses of the pending item: an id the session is not waiting for, no version target
  // at all, and a target naming an edit that does not exist.
  auto other = pending;
  other.id = "5b1f7f0e-7a65-4f6e-9d2c-2d9d8a3e6c10";
  auto unversioned = pending;
  unversioned.version_of.reset();
  auto unknown = pending;
  unknown.version_of->edit_id = "no-such-edit";

  for (const auto& item : {other, unversioned, unknown}) {
    // The outer result is a success and the inner value is none: an outcome that fits no session
    // is not an error, and it must leave the waiting session alone.
    EXPECT_EQ(*editing::saved(store_, account_, item, 9, 1), std::nullopt);
    EXPECT_EQ(*editing::failed(store_, account_, item), std::nullopt);
    EXPECT_EQ(*editing::settle(store_, account_, item, EditState::Conflict), std::nullopt);
    EXPECT_TRUE(editing::retrying(store_, account_, item).ok());
    EXPECT_EQ(editing::session_for(store_, account_, item), std::nullopt);
    EXPECT_EQ(stored(session), session);
  }
  // Here the item is the right one and the account is not, so a session is looked up within its
  // account.
  EXPECT_EQ(*editing::saved(store_, "another-account", pending, 9, 1), std::nullopt);
  EXPECT_EQ(stored(session), session);
}

TEST_F(SavingTest, DiscardRemovesInAnyStateAndAnswersThePendingVersion) {
  auto [session, item] = saving();
  auto pending = editing::discard(store_, account_, session.id);
  ASSERT_TRUE(pending.ok());
  EXPECT_EQ(*pending, item.id);
  expect_ended(session);
  // The version may still land after its edit was discarded. The late outcome finds no session and
  // must not bring the row back.
  EXPECT_EQ(*editing::saved(store_, account_, item, 9, 1), std::nullopt);
  EXPECT_FALSE(stored(session));

  // This session has only been begun: no copy was written and no version queued, so discarding it
  // has no pending id to answer.
  auto opening = *editing::begin(store_, account_, "file", "Budget.xlsx", 1, folder());
  EXPECT_EQ(*editing::discard(store_, account_, opening.id), std::nullopt);
  EXPECT_FALSE(stored(opening));

  auto gone = editing::discard(store_, account_, opening.id);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().text(), "This file is no longer open for editing");
}

TEST_F(SavingTest, SaveCopyQueuesTheRefusedChangesAsANewFileAndEndsTheEdit) {
  struct Case {
    const char* workspace_name;
    const char* copy_name;
  };
  for (auto c : {Case{"Budget.final.xlsx", "Budget.final (my changes).xlsx"}, Case{"README", "README (my changes)"}}) {
    auto session = open_copy("Budget.final.xlsx", "refused changes");
    // Only the name in the row changes; the file on disk stays "Budget.final.xlsx" in both rounds.
    // The name of the new file must therefore come from the workspace name and not from the local
    // copy.
    session.file_name = c.workspace_name;
    session.state = EditState::Conflict;
    put(session);

    auto item = editing::save_copy(store_, account_, session.id);
    ASSERT_TRUE(item.ok()) << item.error().debug();
    EXPECT_EQ(item->file_name, c.copy_name);
    EXPECT_EQ(item->destination, folder());
    EXPECT_EQ(item->version_of, std::nullopt);
    // The checksum is taken from the spooled file because the copy itself has been deleted with
    // the edit by now.
    EXPECT_EQ(item->checksum, *spool::checksum(item->spool));
    EXPECT_EQ(*store_.item(account_, item->id), *item);
    expect_ended(session);
  }
}

// A version refused for good (the file deleted meanwhile, access taken away)
// fails at every retry: saving the change as a copy is the way out that keeps it.
TEST_F(SavingTest, SaveCopyTakesTheChangesOfAVersionThatFailed) {
  auto [session, item] = saving("v2");
  ASSERT_TRUE(editing::failed(store_, account_, item).ok());
  // The copy moves on after "v2" was captured for the failed version. Saving as a copy has to
  // capture the file as it is now, since the failed item's content would lose the later change.
  write(session.local_path, "v3, saved after the version failed");

  auto copy = editing::save_copy(store_, account_, session.id);
  ASSERT_TRUE(copy.ok()) << copy.error().debug();
  EXPECT_EQ(copy->file_name, "Budget (my changes).xlsx");
  EXPECT_EQ(copy->destination, folder());
  EXPECT_EQ(copy->version_of, std::nullopt);
  EXPECT_EQ(test_support::read_file(copy->spool), "v3, saved after the version failed");
  EXPECT_EQ(*store_.item(account_, copy->id), *copy);
  expect_ended(session);
}

// Stopped (a crash, a power cut) after the copy was set aside and before the
// row was deleted: the copy is still the only place of the changes.
TEST_F(SavingTest, SaveCopyTakesACopyLeftAsideByAnAttemptCutShort) {
  auto session = open_copy("Budget.xlsx", "refused changes");
  session.state = EditState::Conflict;
  put(session);
  // Builds by hand what the cut-off attempt leaves: the row still in Conflict, the session's
  // folder empty, and the copy in the folder where SetAside puts it.
  const auto aside = editing::SetAside::folder_for(session.local_path) / "Budget.xlsx";
  std::filesystem::create_directory(aside.parent_path());
  std::filesystem::rename(session.local_path, aside);

  // Nothing lies at the stored path, so the copy has to be picked up from the set-aside folder.
  // Treating it as missing would give up the last place of the changes.
  auto copy = editing::save_copy(store_, account_, session.id);
  ASSERT_TRUE(copy.ok()) << copy.error().debug();
  EXPECT_EQ(test_support::read_file(copy->spool), "refused changes");
  expect_ended(session);
}

TEST_F(SavingTest, SaveCopyPutsTheCopyBackWhenTheCaptureFails) {
  auto session = open_copy("Budget.xlsx", "");  // an empty copy cannot be captured
  session.state = EditState::Conflict;
  put(session);

  auto item = editing::save_copy(store_, account_, session.id);
  ASSERT_FALSE(item.ok());
  EXPECT_EQ(item.error().text(), "Files must be between 1 byte and 5 GB");
  // The failure must undo the setting aside in full: the copy is back at its stored path, the
  // set-aside folder is gone, and the row is still in Conflict, so the user can try again or
  // discard.
  EXPECT_EQ(stored(session), session);
  EXPECT_TRUE(std::filesystem::exists(session.local_path));
  EXPECT_FALSE(std::filesystem::exists(editing::SetAside::folder_for(session.local_path)));
  EXPECT_EQ(queued(), 0u);
}

TEST_F(SavingTest, SaveCopyActsOnlyOnRefusedChanges) {
  // A freshly opened session is in none of the states with refused changes, and the call must turn
  // it down before it touches the row.
  auto session = open_copy();
  auto item = editing::save_copy(store_, account_, session.id);
  ASSERT_FALSE(item.ok());
  EXPECT_EQ(item.error().text(), "Only refused changes can be saved as a copy");
  EXPECT_EQ(stored(session), session);
}

}  // namespace
