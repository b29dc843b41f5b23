// An edit opened while the data folder was reached through a link, then
// taken up by a start that reaches the same folder by its own path once the
// link is gone (a linked home removed, a home moved or restored): its copy
// is found in its session's folder, and a change is saved, never dropped.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "editing/change_watch.h"
#include "editing/saving.h"
#include "editing/sessions.h"
#include "fixture.h"
#include "support/files.h"

namespace {

using namespace std::chrono_literals;
using editing_test::EditingTest;
using editing_test::open_store;
using test_support::read_file;
using model::EditSession;
using model::EditState;

class MovedDataFolderTest : public EditingTest {
 protected:
  // The edit, opened through `linked / "data"`, with its copy written.
  EditSession opened_through(const std::filesystem::path& linked) {
    // This store is local to the function, so it is gone before the test opens the same folder by
    // its own path. The session's stored path runs through the link.
    auto store = open_store(linked / "data");
    auto begun = editing::begin(store, account_, "0b6f3c2e-1d4a-4f5b-9c8d-7e6f5a4b3c2d", "Budget.xlsx", 3, folder());
    // A gtest ASSERT cannot be used in a function that returns a value, so a failed step throws
    // and gtest reports the test as failed.
    if (!begun) throw std::runtime_error(begun.error().debug());
    write(begun->local_path, "v1");
    auto session = editing::opened(store, account_, begun->id);
    if (!session) throw std::runtime_error(session.error().debug());
    return std::move(session).value();
  }
};

TEST_F(MovedDataFolderTest, AChangeIsQueuedAsANewVersionByTheWatchAndByStopEditing) {
  const std::string& account = account_;
  using Save = std::function<std::vector<model::QueueItem>(const store::Store&, const EditSession&)>;
  // Both ways of noticing a change run through the same checks; they part at the end, where one of
  // them has asked for the edit to close.
  const struct {
    const char* what;
    Save save;
  } cases[] = {
      {"the change watch",
       [&](const store::Store& store, const EditSession&) {
         editing::ChangeWatch watch;
         (void)watch.poll(store, account, 0s);
         // The times are passed in, so the three seconds between the polls cost no real waiting.
         // The change is expected from this second poll; the result of the first is dropped.
         auto queued = watch.poll(store, account, 3s);
         if (!queued) throw std::runtime_error(queued.error().debug());
         return std::move(queued).value();
       }},
      {"stop editing",
       [&](const store::Store& store, const EditSession& session) {
         auto queued = editing::finish(store, account, session.id);
         if (!queued) throw std::runtime_error(queued.error().debug());
         return std::move(queued).value();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a home of its own, so the second does not meet the store and session of the
    // first.
    const auto home = dir_.path() / c.what / "home";
    const auto linked = dir_.path() / c.what / "linked-home";
    std::filesystem::create_directories(home);
    std::filesystem::create_directory_symlink(home, linked);
    const EditSession session = opened_through(linked);
    // This removes the link and not the folder behind it: the files stay under `home`, while the
    // session's stored path now leads nowhere.
    std::filesystem::remove(linked);

    auto store = open_store(home / "data");
    // The copy has to be found from the store's present directory and the session id, because
    // `session.local_path` still names the removed link.
    const auto copy = editing::session_folder(store.directory(), account, session.id) / "Budget.xlsx";
    write(copy, "v2");

    auto found = editing::open_session_for(store, account, session.file_uuid);
    ASSERT_TRUE(found.ok()) << found.error().debug();
    // The comparison takes in the stored path too, so taking up the edit must not rewrite it.
    EXPECT_EQ(*found, session) << "opening the file again takes up the same edit";
    EXPECT_EQ(editing::copy_of(store, session), copy);

    auto items = c.save(store, session);
    ASSERT_EQ(items.size(), 1u) << "the change is queued";
    EXPECT_EQ(read_file(items.front().spool), "v2");
    ASSERT_TRUE(items.front().version_of);
    EXPECT_EQ(items.front().version_of->edit_id, session.id);
    EXPECT_EQ(items.front().version_of->base_version, 3u);
    auto saving = store.edit(account, session.id);
    ASSERT_TRUE(saving.ok());
    EXPECT_EQ(saving->state, EditState::Saving);
    EXPECT_EQ(saving->local_path, session.local_path) << "the stored path is kept as it was";

    auto saved = editing::saved(store, account, items.front(), 4, 1'700'000'000);
    ASSERT_TRUE(saved.ok()) << saved.error().debug();
    // `saving` was read before the version landed, so it still tells which way the change was
    // queued. Stop editing had set `closing`, and the edit ends; the watch had not, and the edit
    // goes on from version 4.
    if (saving->closing) {
      EXPECT_FALSE(*saved) << "the edit ends once its last change has landed";
      EXPECT_FALSE(std::filesystem::exists(copy.parent_path())) << "its folder goes with it";
    } else {
      ASSERT_TRUE(*saved);
      EXPECT_EQ((*saved)->state, EditState::Editing);
      EXPECT_EQ((*saved)->saved_version, 4u);
    }
  }
}

}  // namespace
