/*
 * Runs one table of ways to end an edit through the same checks. Each entry gets a freshly opened
 * copy, ends its edit by its own route and returns a file of the user's left in the copy's folder.
 * The loop then expects the session and the copy to be gone, the user's file to be intact, and one
 * report naming that file.
 */
#include <functional>

#include "editing/change_watch.h"
#include "editing/saving.h"
#include "editing/sessions.h"
#include "editing/set_aside.h"
#include "fixture.h"
#include "support/files.h"

using namespace std::chrono_literals;

namespace {

using model::EditSession;
using model::EditState;
using editing_test::EditingTest;
using editing_test::FakeOpenFiles;

// The member listens for reports from before the test body until after it, so whatever any of the
// endings reports is collected.
class EndingTest : public EditingTest {
 protected:
  editing_test::Reported reported_;
};

// The copy's folder is the one "Show in folder" opens and the one an
// editor's "Save as" starts in, so the user's own files end up beside it.
TEST_F(EndingTest, EveryEndRemovesOnlyTheCopyAndKeepsTheUsersFiles) {
  struct Way {
    const char* what;
    // Ends the edit of an open, unchanged copy; answers the user's file
    // that must outlive it, written beside the copy.
    std::function<std::filesystem::path(EditSession&)> end;
  };
  // Writes the same text that the loop later reads back, so a file that was replaced or emptied
  // shows up as well as one that was deleted.
  const auto beside = [this](const EditSession& session, const std::string& name) {
    auto path = session.local_path.parent_path() / name;
    write(path, "the user's own work");
    return path;
  };
  // The copy, holding a change, renamed in its folder: now a file of the user's.
  const auto renamed = [this](const EditSession& session) {
    // After the rename nothing lies at the session's local_path, so the ending has to cope with a
    // missing copy and treat the renamed one as a file it doesn't own.
    auto path = session.local_path.parent_path() / "edit-me final.docx";
    write(session.local_path, "the user's own work");
    std::filesystem::rename(session.local_path, path);
    return path;
  };
  // The lambdas hold references to `beside` and `renamed`, so both must outlive this table. They
  // check with EXPECT because ASSERT returns without a value, which a function returning a path
  // can't do.
  const std::vector<Way> ways = {
      {"Stop editing",
       [&](EditSession& session) {
         auto users = beside(session, "Engagement v2.docx");
         auto items = editing::finish(store_, account_, session.id);
         EXPECT_TRUE(items.ok() && items->empty());
         return users;
       }},
      {"Discard my changes",
       [&](EditSession& session) {
         auto users = beside(session, "Engagement v2.docx");
         EXPECT_TRUE(editing::discard(store_, account_, session.id).ok());
         return users;
       }},
      {"a version landing after Stop editing",
       [&](EditSession& session) {
         write(session.local_path, "v2");
         // With a changed copy, finish queues one version and the edit lives on until that version
         // lands. The user's file is written in between, and saved then answers with no session,
         // which marks the end.
         auto items = editing::finish(store_, account_, session.id);
         EXPECT_TRUE(items.ok() && items->size() == 1);
         auto users = beside(session, "Engagement v2.docx");
         auto after = editing::saved(store_, account_, items->front(), 4, 1);
         EXPECT_TRUE(after.ok() && !*after);
         return users;
       }},
      {"the idle finish",
       [&](EditSession& session) {
         auto users = beside(session, "Engagement v2.docx");
         editing::ChangeWatch watch;
         FakeOpenFiles closed;
         // The first pass starts the idle period and ends nothing; the second, 90 s later, probes
         // and ends the edit.
         EXPECT_TRUE(watch.finish_closed(store_, account_, 0s, closed)->empty());
         EXPECT_EQ(*watch.finish_closed(store_, account_, 90s, closed), std::vector<std::string>{session.id});
         return users;
       }},
      {"a reopen replacing a stale copy",
       [&](EditSession& session) {
         auto users = beside(session, "Engagement v2.docx");
         FakeOpenFiles closed;
         auto replaced = editing::replace_if_stale(store_, account_, session.id, 4, closed);
         EXPECT_TRUE(replaced.ok() && *replaced);
         return users;
       }},
      {"Save my changes as a copy",
       [&](EditSession& session) {
         write(session.local_path, "refused changes");
         // The conflict is written straight into the store, so no refused upload has to be played
         // through first.
         session.state = EditState::Conflict;
         put(session);
         auto users = beside(session, "Engagement v2.docx");
         auto item = editing::save_copy(store_, account_, session.id);
         EXPECT_TRUE(item.ok());
         if (item) {
           // The copy itself is removed, so its changes must be found in the spool file of the
           // queued item.
           EXPECT_EQ(test_support::read_file(item->spool), "refused changes");
         }
         return users;
       }},
      {"the copy renamed by the user, then Stop editing",
       [&](EditSession& session) {
         auto users = renamed(session);
         // No item is expected although the renamed file holds a change: there is no copy left at
         // the session's path to queue.
         auto items = editing::finish(store_, account_, session.id);
         EXPECT_TRUE(items.ok() && items->empty());
         return users;
       }},
      {"the copy renamed by the user, then opened again",
       [&](EditSession& session) {
         auto users = renamed(session);
         FakeOpenFiles closed;
         auto replaced = editing::replace_if_stale(store_, account_, session.id, 3, closed);
         EXPECT_TRUE(replaced.ok() && *replaced);
         return users;
       }},
      {"the start-up removal of an opening cut short",
       [&](EditSession& session) {
         session.state = EditState::Opening;
         put(session);
         // An opening cut short has a row in the Opening state but no finished copy, so the file
         // is taken away by hand. The answer of 1 counts the sessions removed.
         std::filesystem::remove(session.local_path);
         auto users = beside(session, "Engagement v2.docx");
         EXPECT_EQ(*editing::remove_abandoned(store_), 1u);
         return users;
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    // Reports pile up in one list, so it is emptied to leave only those of the current way.
    reported_.lines.clear();
    auto session = open_copy("Engagement.docx", "v1");
    const auto folder = session.local_path.parent_path();

    const auto users = way.end(session);

    EXPECT_FALSE(stored(session));
    EXPECT_FALSE(std::filesystem::exists(session.local_path));
    EXPECT_FALSE(std::filesystem::exists(editing::SetAside::folder_for(session.local_path)));
    EXPECT_EQ(test_support::read_file(users), "the user's own work");
    // The whole list is compared, so a second report fails the test, as does naming any other
    // file. For a renamed copy the line ends in ": edit-me final.docx".
    const std::vector<std::string> told = {"Files beside an ended edit's copy were kept | kept in " +
                                           folder.string() + ": " + users.filename().string()};
    EXPECT_EQ(reported_.lines, told);
  }
}

}  // namespace
