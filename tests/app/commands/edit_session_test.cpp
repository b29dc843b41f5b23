/*
 * Drives the commands on a file opened for editing and checks what each leaves in the store, on
 * disk, in the upload queue and among the desktop's events. copy_in brings a real session to a
 * chosen state, a command runs on its id, and stored and queue read the outcome back. Cases within
 * a test share one store, so queue sizes and event counts are compared with values taken earlier
 * in the same case. Most commands are called directly; one test goes through invoke to check the
 * reply and the thread that gives it.
 */
#include "app/commands/edit_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "editing/saving.h"
#include "editing/sessions.h"
#include "app/commands/handler.h"
#include "fixture.h"

namespace {

using model::EditSession;
using model::EditState;

const char* const gone_text = "This file is no longer open for editing";
const char* const finish_first = "Save your changes as a copy or discard them first";
const char* const only_refused = "Only refused changes can be saved as a copy";

// Names the situations a test can ask for, not the stored state: Changed differs from Unchanged
// only in the file's content. Failure messages print the number, so 4 means Conflict.
enum class Kind { Opening, Unchanged, Changed, Saving, Conflict, Failed };

class EditSessionTest : public commands_test::CommandsTest {
 protected:
  // A copy of Budget.xlsx in the state `kind` names; Saving and Failed carry
  // a queued version of local changes.
  EditSession copy_in(Kind kind) {
    // Each later kind builds on the earlier steps: begin, write the file, mark it opened, then
    // change it. Returning early is what leaves a copy in one of the first three situations.
    auto begun = editing::begin(store(), account_.id(), "3b241101-e2bb-4255-8caf-4136c566a962", "Budget.xlsx", 3,
                                folder_destination());
    EXPECT_TRUE(begun.ok());
    std::filesystem::create_directories(begun->local_path.parent_path());
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the next call looks at the file.
    std::ofstream(begun->local_path) << "v3";
    if (kind == Kind::Opening) return *begun;
    auto session = editing::opened(store(), account_.id(), begun->id);
    EXPECT_TRUE(session.ok());
    if (kind == Kind::Unchanged) return *session;
    // Only the file changes here. The stored session is untouched, so a command has to find the
    // edit by looking at the file.
    std::ofstream(session->local_path) << "my changes";
    if (kind == Kind::Changed) return *session;
    if (kind == Kind::Conflict) {
      // The state is set by hand and nothing is queued, so a Conflict copy adds no item to the
      // queue.
      session->state = EditState::Conflict;
    } else {
      auto queued = editing::queue_if_changed(store(), account_.id(), *session);
      EXPECT_TRUE(queued.ok() && queued->has_value());
      // Reads the session again to pick up what queueing stored, including the pending item that
      // the discard test looks for.
      session = editing::get(store(), account_.id(), session->id);
      // Only the session is marked as failed; the item queued above stays in the queue.
      if (kind == Kind::Failed) session->state = EditState::Failed;
    }
    EXPECT_TRUE(store().put_edit(account_.id(), session->id, *session).ok());
    return *session;
  }

  // A failed read gives an empty result, which is how the tests see that a session is gone.
  std::optional<EditSession> stored(const EditSession& session) {
    auto row = store().edit(account_.id(), session.id);
    return row.ok() ? std::optional(*row) : std::nullopt;
  }
  std::vector<model::QueueItem> queue() {
    auto items = store().list(account_.id());
    EXPECT_TRUE(items.ok());
    return items.ok() ? *items : std::vector<model::QueueItem>{};
  }
};

TEST_F(EditSessionTest, FinishingEndsOrClosesByState) {
  struct Case {
    Kind kind;
    const char* failure;
    bool removed;
    std::size_t queued_after;
  };
  const Case cases[] = {
      {Kind::Opening, nullptr, true, 0},  {Kind::Unchanged, nullptr, true, 0},
      {Kind::Changed, nullptr, false, 1}, {Kind::Saving, nullptr, false, 1},
      {Kind::Conflict, finish_first, false, 0}, {Kind::Failed, finish_first, false, 1},
  };
  for (const auto& c : cases) {
    // Taken before copy_in, so queued_after includes what the setup queues. Saving and Failed
    // bring their one item along, whereas for Changed it is finish_editing that adds it.
    auto before = queue().size();
    auto copy = copy_in(c.kind);
    // Taken after the setup, so only events from the command itself are counted.
    auto events = changed_events();
    auto finished = commands::finish_editing(host_, copy.id);
    auto now = stored(copy);
    int kind = static_cast<int>(c.kind);
    if (c.failure) {
      ASSERT_FALSE(finished.ok()) << kind;
      EXPECT_EQ(finished.error().text(), c.failure) << kind;
      // A refusal must leave the whole stored session as it was, not just its state.
      EXPECT_EQ(now, copy) << kind;
      EXPECT_EQ(changed_events(), events) << kind;
    } else {
      ASSERT_TRUE(finished.ok()) << kind << ": " << finished.error().debug();
      EXPECT_EQ(!now.has_value(), c.removed) << kind;
      EXPECT_EQ(std::filesystem::exists(copy.local_path), !c.removed) << kind;
      // A session that outlives the command still has a version to upload, so it is marked as
      // closing and its file stays.
      if (now) {
        EXPECT_TRUE(now->closing) << kind;
        EXPECT_EQ(now->state, EditState::Saving) << kind;
      }
      EXPECT_EQ(changed_events(), events + 1) << kind;
    }
    EXPECT_EQ(queue().size(), before + c.queued_after) << kind;
  }
}

TEST_F(EditSessionTest, FinishingAndSavingACopyAnswerFromThePoolWithTheirOwnReplies) {
  struct Case {
    const char* command;
    Kind kind;
    commands::Reply reply;
    std::size_t events;
  };
  const Case cases[] = {
      {"finish_editing", Kind::Changed, commands::Reply::null(), 1},
      {"save_edit_copy", Kind::Conflict, commands::Reply::null(), 1},
      {"finish_editing", Kind::Conflict, commands::Reply::failure(finish_first), 0},
      {"save_edit_copy", Kind::Unchanged, commands::Reply::failure(only_refused), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto copy = copy_in(c.kind);
    auto events = changed_events();
    std::promise<std::pair<commands::Reply, bool>> answered;
    ASSERT_TRUE(commands::invoke(host_, c.command, {{"id", copy.id}}, [&](commands::Reply reply) {
      // The pool is checked inside the callback because the question is which thread delivers the
      // reply.
      answered.set_value({std::move(reply), host_.on_blocking_pool()});
    }));
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto [reply, from_pool] = future.get();
    EXPECT_EQ(reply, c.reply);
    EXPECT_TRUE(from_pool) << "the file work kept the calling thread";
    // Read straight after the reply, so a command has to emit its event before it answers.
    EXPECT_EQ(changed_events(), events + c.events);
  }
}

TEST_F(EditSessionTest, OnlyRefusedChangesAreSavedAsACopy) {
  for (Kind kind : {Kind::Opening, Kind::Unchanged, Kind::Saving}) {
    auto copy = copy_in(kind);
    auto events = changed_events();
    auto saved = commands::save_edit_copy(host_, copy.id);
    ASSERT_FALSE(saved.ok()) << static_cast<int>(kind);
    EXPECT_EQ(saved.error().text(), only_refused);
    EXPECT_EQ(stored(copy), copy);
    EXPECT_EQ(changed_events(), events);
  }

  // A conflict, and a version refused for good.
  for (Kind kind : {Kind::Conflict, Kind::Failed}) {
    auto refused = copy_in(kind);
    // Here the count is taken after copy_in, so a Failed copy's refused version is already in it
    // and the one extra item is the saved copy.
    auto before = queue().size();
    auto events = changed_events();
    ASSERT_TRUE(commands::save_edit_copy(host_, refused.id).ok()) << static_cast<int>(kind);
    EXPECT_FALSE(stored(refused));
    EXPECT_FALSE(std::filesystem::exists(refused.local_path.parent_path()));
    auto items = queue();
    ASSERT_EQ(items.size(), before + 1);
    EXPECT_EQ(items.back().file_name, "Budget (my changes).xlsx");
    EXPECT_EQ(items.back().destination, folder_destination());
    // With no version_of, the copy goes up as a file of its own and not as a new version of
    // Budget.xlsx.
    EXPECT_FALSE(items.back().version_of);
    EXPECT_EQ(changed_events(), events + 1);
  }
}

TEST_F(EditSessionTest, DiscardingRemovesEveryStateAndCancelsItsPendingUpload) {
  for (Kind kind : {Kind::Opening, Kind::Unchanged, Kind::Changed, Kind::Saving, Kind::Conflict, Kind::Failed}) {
    auto copy = copy_in(kind);
    auto events = changed_events();
    ASSERT_TRUE(commands::discard_edit(host_, copy.id).ok()) << static_cast<int>(kind);
    EXPECT_FALSE(stored(copy)) << static_cast<int>(kind);
    EXPECT_FALSE(std::filesystem::exists(copy.local_path.parent_path())) << static_cast<int>(kind);
    EXPECT_EQ(changed_events(), events + 1);
    // Discarding asks for the upload to be cancelled and leaves the item in the queue, where the
    // flag can still be read.
    if (copy.pending_item) {
      auto flagged = store().cancellation_requested(account_.id(), *copy.pending_item);
      ASSERT_TRUE(flagged.ok());
      EXPECT_TRUE(*flagged) << static_cast<int>(kind);
    }
  }
  // Only the two with a pending version asked for a cancellation.
  std::size_t flagged = 0;
  for (const auto& item : queue()) flagged += *store().cancellation_requested(account_.id(), item.id) ? 1 : 0;
  EXPECT_EQ(flagged, 2u);
}

TEST_F(EditSessionTest, ShowingRevealsTheCopysRealPath) {
  auto copy = copy_in(Kind::Unchanged);
  ASSERT_TRUE(commands::show_edit(host_, copy.id).ok());
  std::filesystem::remove(copy.local_path);
  auto missing = commands::show_edit(host_, copy.id);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "The folder could not open");
  // The desktop's fields are read directly under its lock. FakeDesktop::changed_events would lock
  // the same mutex again, which a std::mutex does not allow.
  std::lock_guard lock(host_.desktop_.mutex);
  // The file is gone by now, so only its folder can be made canonical and the name is added
  // afterwards. The single entry also shows that the failed call revealed nothing.
  EXPECT_EQ(host_.desktop_.revealed, std::vector<std::filesystem::path>{std::filesystem::canonical(copy.local_path.parent_path()) /
                                                                copy.local_path.filename()});
  EXPECT_TRUE(host_.desktop_.events.empty());
}

TEST_F(EditSessionTest, AnUnknownCopyOrNobodySignedInChangesNothing) {
  using Command = model::Status (*)(commands::Host&, const std::string&);
  const Command commands[] = {commands::show_edit, commands::finish_editing, commands::save_edit_copy,
                              commands::discard_edit};
  auto copy = copy_in(Kind::Unchanged);
  // Runs while signed in, so the unknown id is what fails. After sign_out the id is real and the
  // missing account is what fails.
  for (auto command : commands) EXPECT_EQ(command(host_, "no-such-copy").error().text(), gone_text);
  sign_out();
  for (auto command : commands) EXPECT_EQ(command(host_, copy.id).error().text(), "Sign in to continue");
  EXPECT_EQ(stored(copy), copy);
  EXPECT_EQ(changed_events(), 0u);
}

}  // namespace
