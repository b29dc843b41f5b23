/*
 * Checks that a user's change survives the moment an edit ends, when the copy is moved to a side
 * folder before it is deleted. Each scenario is a Case that run_on_every_kind repeats on three
 * kinds of file system, with a fresh session whose copy holds "v1". The first test starts with a
 * copy already lying aside, as a crash would leave it; the second lets a save land just as the
 * copy is being moved. Both steer the program through the shared state behind file_system(), which
 * must be reset between cases so that a refusal or a hook does not reach the next one.
 */
#include "editing/set_aside.h"

#include <functional>

#include "editing/change_watch.h"
#include "editing/saving.h"
#include "editing/sessions.h"
#include "fixture.h"
#include "model/move_without_replacing.h"
#include "model/uuid.h"
#include "refusing_file_system.h"
#include "support/files.h"

using namespace std::chrono_literals;

namespace {

using model::EditSession;
using model::EditState;
using editing_test::EditingTest;
using editing_test::FakeOpenFiles;
using editing_test::file_system;
using test_support::read_file;

// Putting a copy back must not replace a file that has since appeared at its path. Rename flags
// and hard links are two ways to have the system guarantee that, and the last kind offers neither.
struct Kind {
  const char* what;
  bool refuses_rename_flags;
  bool refuses_links;
};

// Network and FUSE homes are where a put-back without rename flags must
// still work.
constexpr Kind kinds[] = {
    {"a local disk", false, false},
    {"no rename flags, as NFS, 9p and FUSE", true, false},
    {"neither rename flags nor hard links", true, true},
};

struct Case {
  const char* what;
  // A std::function and not a function pointer, because the cases capture the fixture and the
  // helpers around them.
  std::function<void(EditSession&)> run;
};

class SetAsideTest : public EditingTest {
 protected:
  // file_system() outlives the fixture, so a refusal still set here would reach the next test.
  ~SetAsideTest() override { file_system() = {}; }

  // Every case on every kind of file system, each with an edit of its own
  // file whose copy holds "v1", as synced.
  void run_on_every_kind(const std::vector<Case>& cases) {
    // An ASSERT that fails in this function itself returns from it and skips the remaining cases;
    // one that fails inside a case's lambda ends that case alone.
    for (const auto& kind : kinds) {
      for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.what) + " on " + kind.what);
        file_system() = {};
        file_system().refuses_rename_flags = kind.refuses_rename_flags;
        file_system().refuses_links = kind.refuses_links;
        // The program's own rename is the one that answers so.
        if (kind.refuses_rename_flags) {
          // A success without a value is how rename_into_place says that the file system lacks
          // such a rename. Checking it here proves that the refusal is in force; otherwise the
          // cases could pass by using the flags after all.
          auto probe = model::rename_into_place(dir_.path() / "none", dir_.path() / "nowhere");
          ASSERT_TRUE(probe.ok() && !probe->has_value());
        }
        // The edits of the cases before end here, so that each case sees its own alone.
        auto earlier_edits = store_.edits(account_);
        ASSERT_TRUE(earlier_edits.ok());
        for (const auto& earlier : *earlier_edits) {
          // Discard and not finish, since finish would queue a changed copy and leave its session
          // waiting in Saving.
          ASSERT_TRUE(editing::discard(store_, account_, earlier.id).ok());
        }
        // Cleared after the discards, so that nothing they report is counted by the case that
        // expects exactly one line.
        reported_.lines.clear();
        // A new file id for each case, because open_session_for takes the oldest session of a file
        // and must not meet one from another case.
        auto begun = editing::begin(store_, account_, model::new_uuid(), "Budget.xlsx", 3, folder());
        ASSERT_TRUE(begun.ok());
        write(begun->local_path, "v1");
        auto session = editing::opened(store_, account_, begun->id);
        ASSERT_TRUE(session.ok());
        each.run(*session);
      }
    }
  }

  // Where an end cut short (a crash, a power cut) leaves the copy, here
  // holding `content`.
  static std::filesystem::path leave_aside(const EditSession& session, const std::string& content) {
    write(session.local_path, content);
    auto aside = editing::SetAside::folder_for(session.local_path) / session.local_path.filename();
    std::filesystem::create_directory(aside.parent_path());
    // The changed copy itself is moved, so nothing remains at the session's path and the side
    // folder holds the one place of the change.
    std::filesystem::rename(session.local_path, aside);
    return aside;
  }

  // An editor's save: a new file renamed over the copy.
  static void save_over(const std::filesystem::path& copy, const std::string& content) {
    auto written = copy.parent_path() / ".~saving";
    write(written, content);
    // The rename swaps a new file in at one stroke, so whoever looked at the copy before has seen
    // a different file from the one now at its path.
    std::filesystem::rename(written, copy);
  }

  // The editor's save lands right after the copy was looked at, as the copy
  // is set aside.
  static void save_as_it_is_set_aside(const EditSession& session, const std::string& content) {
    // This only arms the hook; the save happens later, when the program renames the copy. The
    // lambda holds its own path and content because it runs after this function has returned.
    file_system().before_renaming = session.local_path;
    file_system().then = [copy = session.local_path, content] { save_over(copy, content); };
  }

  void as_conflict(EditSession& session) const {
    session.state = EditState::Conflict;
    // Stored directly, without a real clash of versions. The put is needed because the calls under
    // test are given only the session's id.
    put(session);
  }

  editing_test::Reported reported_;
};

// A copy left aside is the session's copy, perhaps the only place of its
// change: whatever looks at the edit finds it back in place, and no end takes
// it for gone.
TEST_F(SetAsideTest, ACopyLeftAsideComesBackBeforeAnythingLooksAtIt) {
  // Back in place means both: the content is at the session's path and no side folder remains that
  // could be taken for another interrupted end.
  const auto in_place = [](const EditSession& session, const std::string& content) {
    EXPECT_EQ(read_file(session.local_path), content);
    EXPECT_FALSE(std::filesystem::exists(editing::SetAside::folder_for(session.local_path)));
  };
  run_on_every_kind({
      {"Stop editing queues its change",
       [&](EditSession& session) {
         // Finish has to put the copy back before it compares. If it looked first, it would find
         // no copy and end the edit with nothing queued, losing v2.
         leave_aside(session, "v2");
         auto items = editing::finish(store_, account_, session.id);
         ASSERT_TRUE(items.ok()) << items.error().debug();
         ASSERT_EQ(items->size(), 1u);
         EXPECT_EQ(read_file(items->front().spool), "v2");
         EXPECT_EQ(stored(session)->state, EditState::Saving);
         in_place(session, "v2");
       }},
      {"the change watch queues its change",
       [&](EditSession& session) {
         leave_aside(session, "v2");
         editing::ChangeWatch watch;
         // The first poll sees the copy at 0 s and cannot call it settled; the second comes 3 s
         // later with nothing changed, and the copy is queued.
         EXPECT_TRUE(watch.poll(store_, account_, 0s)->empty());
         auto queued = watch.poll(store_, account_, 3s);
         ASSERT_EQ(queued->size(), 1u);
         EXPECT_EQ(read_file(queued->front().spool), "v2");
       }},
      {"the idle finish keeps it",
       [&](EditSession& session) {
         leave_aside(session, "v2");
         editing::ChangeWatch watch;
         FakeOpenFiles closed;
         // The two calls, at 0 s and 90 s, give the edit its idle time. A changed copy is neither
         // queued nor ended on this path, so the row must stay exactly as it was.
         EXPECT_TRUE(watch.finish_closed(store_, account_, 0s, closed)->empty());
         EXPECT_TRUE(watch.finish_closed(store_, account_, 90s, closed)->empty());
         EXPECT_EQ(stored(session), session);
         in_place(session, "v2");
       }},
      {"a landing after Stop editing keeps the edit",
       [&](EditSession& session) {
         write(session.local_path, "v2");
         auto items = editing::finish(store_, account_, session.id);
         ASSERT_EQ(items->size(), 1u);
         leave_aside(session, "v3");
         // v2 lands as version 4 while the copy holds v3, which is not queued yet. Ending the
         // session here would delete v3, so it goes back to Editing.
         auto after = editing::saved(store_, account_, items->front(), 4, 1);
         ASSERT_TRUE(after.ok() && *after);
         EXPECT_EQ((*after)->state, EditState::Editing);
         in_place(session, "v3");
       }},
      {"Show in folder finds it",
       [&](EditSession& session) {
         leave_aside(session, "v2");
         auto shown = editing::get(store_, account_, session.id);
         ASSERT_TRUE(shown.ok());
         EXPECT_EQ(editing::copy_of(store_, *shown), session.local_path);
         in_place(session, "v2");
       }},
      {"a reopen opens it",
       [&](EditSession& session) {
         leave_aside(session, "v2");
         auto found = editing::open_session_for(store_, account_, session.file_uuid);
         ASSERT_TRUE(found.ok() && *found);
         EXPECT_TRUE(editing::holds_work(store_, **found));
         FakeOpenFiles closed;
         // Version 4 is newer than the base of 3 and the probe says closed, so the change in the
         // copy is all that speaks against replacing it.
         auto replaced = editing::replace_if_stale(store_, account_, session.id, 4, closed);
         ASSERT_TRUE(replaced.ok()) << replaced.error().debug();
         EXPECT_FALSE(*replaced);
         in_place(session, "v2");
       }},
      {"Save my changes as a copy takes it",
       [&](EditSession& session) {
         leave_aside(session, "v2");
         as_conflict(session);
         auto item = editing::save_copy(store_, account_, session.id);
         ASSERT_TRUE(item.ok()) << item.error().debug();
         EXPECT_EQ(read_file(item->spool), "v2");
         EXPECT_FALSE(stored(session));
       }},
      {"a capture that fails puts it back, and the next Save my changes as a copy takes it",
       [&](EditSession& session) {
         write(session.local_path, "");  // an empty file cannot be captured
         as_conflict(session);
         auto refused = editing::save_copy(store_, account_, session.id);
         ASSERT_FALSE(refused.ok());
         EXPECT_EQ(refused.error().text(), "Files must be between 1 byte and 5 GB");
         EXPECT_EQ(stored(session), session);
         in_place(session, "");

         // The refused capture left the row in Conflict, so the same call can simply be made again
         // once the file has content.
         write(session.local_path, "v2");
         auto item = editing::save_copy(store_, account_, session.id);
         ASSERT_TRUE(item.ok()) << item.error().debug();
         EXPECT_EQ(read_file(item->spool), "v2");
       }},
      {"a later save at the copy's path is never replaced by the copy left aside",
       [&](EditSession& session) {
         leave_aside(session, "v2");
         // Two files now claim to be the copy: v2 in the side folder and v3 at the path. The one
         // at the path is the later save, so the put-back must give way to it.
         write(session.local_path, "v3");
         auto items = editing::finish(store_, account_, session.id);
         ASSERT_TRUE(items.ok() && items->size() == 1u);
         EXPECT_EQ(read_file(items->front().spool), "v3");
         EXPECT_EQ(read_file(session.local_path), "v3");
       }},
      {"a copy that cannot come back is told of, and nothing ends without it",
       [&](EditSession& session) {
         const auto aside = leave_aside(session, "v2");
         // Only moves out of the side folder are refused, so the put-back is the one step that
         // fails.
         file_system().refuses_moves_out_of = aside.parent_path();
         EXPECT_FALSE(editing::discard(store_, account_, session.id).ok());
         auto refused = editing::finish(store_, account_, session.id);
         ASSERT_FALSE(refused.ok());
         EXPECT_EQ(refused.error().text(),
                   "The copy could not be put back in its folder. The failure log says where it is");
         EXPECT_EQ(stored(session), session);
         EXPECT_EQ(read_file(aside), "v2");
         ASSERT_EQ(reported_.lines.size(), 1u);  // once, however often it was tried
         // The log line opens with the text the user was shown and adds where the copy lies, which
         // is what that text promises.
         EXPECT_TRUE(reported_.lines[0].starts_with(refused.error().text() + " | it lies at " + aside.string() + ": "))
             << reported_.lines[0];

         file_system().refuses_moves_out_of.clear();
         // Nothing is repaired in between: the same call works as soon as the move does.
         auto items = editing::finish(store_, account_, session.id);
         ASSERT_TRUE(items.ok() && items->size() == 1u);
         EXPECT_EQ(read_file(items->front().spool), "v2");
         in_place(session, "v2");
       }},
      {"a set-aside place that is a link to elsewhere is never used",
       [&](EditSession& session) {
         const auto documents = dir_.path() / "Documents" / session.id;
         // The document has the copy's own file name, so a put-back that followed the link would
         // move the user's file into the session.
         write(documents / "Budget.xlsx", "the user's document");
         std::filesystem::create_directory_symlink(documents, editing::SetAside::folder_for(session.local_path));
         auto finished = editing::finish(store_, account_, session.id);
         ASSERT_FALSE(finished.ok());
         EXPECT_EQ(finished.error().text(), "Local storage is unavailable");
         EXPECT_FALSE(editing::discard(store_, account_, session.id).ok());
         EXPECT_EQ(stored(session), session);
         EXPECT_EQ(read_file(session.local_path), "v1");

         // Gone from its place, the copy is not looked for through the link.
         std::filesystem::remove(session.local_path);
         EXPECT_TRUE(editing::get(store_, account_, session.id).ok());
         EXPECT_FALSE(std::filesystem::exists(session.local_path));
         auto ended = editing::finish(store_, account_, session.id);
         // With the copy missing, the edit ends with nothing queued, although a file of the right
         // name could be reached through the link.
         ASSERT_TRUE(ended.ok() && ended->empty());
         EXPECT_EQ(read_file(documents / "Budget.xlsx"), "the user's document");
       }},
  });
}

// An end decides from a look at the copy, then sets aside and deletes
// whatever lies at its path: a save landing in between is a change, never a
// deletion.
TEST_F(SetAsideTest, ASaveMadeWhileAnEditEndsIsKept) {
  run_on_every_kind({
      {"Stop editing queues it as the next version",
       [&](EditSession& session) {
         // Finish still sees v1 when it looks, so it takes the way of an unchanged copy, which
         // ends in deletion. v2 slips in as the rename starts, and only a look at what was really
         // set aside can find it.
         save_as_it_is_set_aside(session, "v2");
         auto items = editing::finish(store_, account_, session.id);
         ASSERT_TRUE(items.ok()) << items.error().debug();
         ASSERT_EQ(items->size(), 1u);
         EXPECT_EQ(read_file(items->front().spool), "v2");
         EXPECT_EQ(stored(session)->state, EditState::Saving);
         // The wish to stop has to be remembered while v2 is still waiting to be uploaded.
         EXPECT_TRUE(stored(session)->closing);
       }},
      {"a landing after Stop editing keeps the edit",
       [&](EditSession& session) {
         write(session.local_path, "v2");
         auto items = editing::finish(store_, account_, session.id);
         ASSERT_EQ(items->size(), 1u);
         save_as_it_is_set_aside(session, "v3");
         auto after = editing::saved(store_, account_, items->front(), 4, 1);
         ASSERT_TRUE(after.ok() && *after);
         EXPECT_EQ((*after)->state, EditState::Editing);
         // The earlier Stop editing is dropped along with the ending, since v3 is a change made
         // after it.
         EXPECT_FALSE((*after)->closing);
         EXPECT_EQ(read_file(session.local_path), "v3");
       }},
      {"the idle finish keeps the edit",
       [&](EditSession& session) {
         editing::ChangeWatch watch;
         FakeOpenFiles closed;
         EXPECT_TRUE(watch.finish_closed(store_, account_, 0s, closed)->empty());
         // Armed between the two calls, so that the save falls into the second one, which would
         // otherwise end the idle edit.
         save_as_it_is_set_aside(session, "v2");
         EXPECT_TRUE(watch.finish_closed(store_, account_, 90s, closed)->empty());
         EXPECT_EQ(stored(session), session);
         EXPECT_EQ(read_file(session.local_path), "v2");
       }},
      {"a reopen keeps the copy",
       [&](EditSession& session) {
         save_as_it_is_set_aside(session, "v2");
         FakeOpenFiles closed;
         auto replaced = editing::replace_if_stale(store_, account_, session.id, 4, closed);
         ASSERT_TRUE(replaced.ok()) << replaced.error().debug();
         EXPECT_FALSE(*replaced);
         EXPECT_EQ(stored(session), session);
         EXPECT_EQ(read_file(session.local_path), "v2");
       }},
  });
}

}  // namespace
