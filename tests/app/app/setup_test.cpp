/*
 * Checks what setup does between making an application and having it run: it opens the store,
 * restores the account, clears leftovers of captures and edits, puts the tray menu in place, hides
 * the window if asked and starts the background tasks. Most tests first write the state an earlier
 * run would have left in the data folder, then start the application and look at its state, the
 * shell, the disk and the log. setup answers with a failure text, or with nothing when the start
 * went well.
 */
#include "app/app/setup.h"

#include <atomic>
#include <fstream>

#include <gmock/gmock.h>

#include "app_fixture.h"
#include "editing/sessions.h"
#include "store/store.h"
#include "support/files.h"

namespace {

using app_test::AppFixture;

model::Account ana() { return {"https://firm.example", "u-1", "t-1", "Ana", "Firm"}; }

class SetupTest : public AppFixture {
 protected:
  // Opens the same data folder the application will use, so what a test writes here is what setup
  // finds. It can be called again after the start to read what setup left.
  store::Store prepared_store() {
    auto store = store::Store::open(folders().data);
    EXPECT_TRUE(store.ok());
    return std::move(store).value();
  }
};

TEST_F(SetupTest, OpensTheStoreAndPutsTheMenuInPlace) {
  auto& app = started_app();
  EXPECT_TRUE(std::filesystem::exists(folders().data / "queue.sqlite"));
  EXPECT_TRUE(std::filesystem::is_directory(folders().data / "spool"));
  ASSERT_TRUE(app.has_state());
  ASSERT_TRUE(shell_.tray_items);
  EXPECT_EQ(shell_.tray_items->size(), 3u);
  EXPECT_EQ(shell_.hides, 0);
}

TEST_F(SetupTest, NobodyIsSignedInWithoutAStoredAccount) {
  // A setting that was never written and one written as null are different rows of the store, or
  // none, and both must read as nobody signed in.
  struct Case {
    const char* name;
    void (*prepare)(const store::Store&);
  };
  const Case cases[] = {
      {"absent", [](const store::Store&) {}},
      {"null",
       [](const store::Store& s) { ASSERT_TRUE(s.set<std::optional<model::Account>>("active_account", std::nullopt).ok()); }},
  };
  for (const auto& c : cases) {
    // A folder for each case, so the null written by one cannot be found by another.
    test_support::TempDir fresh;
    auto store = store::Store::open(fresh.path());
    ASSERT_TRUE(store.ok());
    c.prepare(*store);
    app::Application app(shell_, runtime_, {fresh.path(), fresh.path() / "logs", fresh.path() / "i"},
                         {"corvanta-desktop"}, {});
    ASSERT_FALSE(app::setup(app)) << c.name;
    auto account = app.state().account();
    ASSERT_FALSE(account.ok()) << c.name;
    EXPECT_EQ(account.error().text(), "Sign in to continue") << c.name;
  }
}

TEST_F(SetupTest, RestoresTheStoredAccount) {
  ASSERT_TRUE(prepared_store().set<std::optional<model::Account>>("active_account", ana()).ok());
  auto& app = started_app();
  auto account = app.state().account();
  ASSERT_TRUE(account.ok());
  EXPECT_EQ(*account, ana());
}

TEST_F(SetupTest, CopiesOfCapturesCutShortAreRemovedAndNothingElse) {
  auto store = prepared_store();
  // The fake account folder has a name of 64 letters. Its place right below the spool matters: the
  // last file goes one level higher and has to survive.
  const auto folder = store.spool_directory() / std::string(64, 'a');
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "0b1c2d3e-4f50-4617-8829-3a4b5c6d7e8f.partial") << "cut short";
  // The missing row is what condemns this one: its name has no .partial ending, yet it goes as
  // well.
  std::ofstream(folder / "1c2d3e4f-5061-4728-839a-4b5c6d7e8f90") << "a finished copy whose row was never written";
  std::ofstream(folder / "notes.txt") << "no capture's";
  std::ofstream(store.spool_directory() / "stray.partial") << "not in an account's folder";
  started_app();
  EXPECT_FALSE(std::filesystem::exists(folder / "0b1c2d3e-4f50-4617-8829-3a4b5c6d7e8f.partial"));
  EXPECT_FALSE(std::filesystem::exists(folder / "1c2d3e4f-5061-4728-839a-4b5c6d7e8f90"));
  EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(store.spool_directory() / "stray.partial"));
}

// A download cut short by a crash ends its edit at the next start; a file of
// the user's saved beside the copy stays, and the log says where.
TEST_F(SetupTest, AnEditCutShortEndsAndTheLogNamesTheUsersFilesItKept) {
  // The edit is begun and never finished, which leaves the store as a crash in the middle would.
  auto opening = editing::begin(prepared_store(), std::string(64, 'a'), "0b6f3c2e-1d4a-4f5b-9c8d-7e6f5a4b3c2d",
                                "Engagement.docx", 3, {});
  ASSERT_TRUE(opening.ok());
  const auto folder = opening->local_path.parent_path();
  // No error if the folder is there already; without it the stream below would fail silently and
  // write no file.
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "Engagement v2.docx") << "the user's own work";
  started_app();
  // Read through a newly opened store, so the answer comes from the data on disk and not from the
  // application's memory.
  EXPECT_FALSE(prepared_store().edit(opening->account, opening->id).ok());
  EXPECT_EQ(test_support::read_file(folder / "Engagement v2.docx"), "the user's own work");
  EXPECT_THAT(test_support::read_file(folders().logs / "corvanta.log"),
              ::testing::HasSubstr(" editing: Files beside an ended edit's copy were kept | kept in " +
                                   folder.string() + ": Engagement v2.docx\n"));
}

TEST_F(SetupTest, AnUnreadableAccountStopsTheStart) {
  // The key is right but the value is a bare string, so reading it back as an account fails. This
  // must not pass for nobody being signed in.
  ASSERT_TRUE(prepared_store().set<std::string>("active_account", "not an account").ok());
  auto& app = make_app();
  auto failure = app::setup(app);
  ASSERT_TRUE(failure);
  // Searching backwards from position 0 can only match at the very start, so this checks the
  // prefix and leaves the detail after it free.
  EXPECT_EQ(failure->rfind("Saved data is invalid", 0), 0u) << *failure;
  EXPECT_FALSE(app.has_state());
  EXPECT_FALSE(shell_.tray_items);
}

TEST_F(SetupTest, AStoreThatCannotOpenStopsTheStart) {
  // The stream below creates no folders, so the parent has to exist for the blocking file to be
  // written.
  std::filesystem::create_directories(temp_.path());
  std::ofstream(folders().data) << "a file where the data folder belongs";
  auto& app = make_app();
  auto failure = app::setup(app);
  ASSERT_TRUE(failure);
  EXPECT_FALSE(app.has_state());
  EXPECT_FALSE(shell_.tray_items);
}

TEST_F(SetupTest, ATrayFailureStopsTheStart) {
  shell_.tray_failure = "no tray here";
  auto& app = make_app();
  // The shell's own text comes back unchanged as the reason the start failed.
  EXPECT_EQ(app::setup(app), "no tray here");
}

TEST_F(SetupTest, OnlyTheExactBackgroundArgumentHidesTheWindow) {
  struct Case {
    std::vector<std::string> arguments;
    bool hidden;
  };
  const Case cases[] = {
      {{"corvanta-desktop"}, false},
      {{"corvanta-desktop", "--background"}, true},
      {{"corvanta-desktop", "other", "--background"}, true},
      {{"--background"}, true},  // the program path counts too
      {{"corvanta-desktop", "--Background"}, false},
      {{"corvanta-desktop", "--background=1"}, false},
      {{"corvanta-desktop", "--background "}, false},
      {{"corvanta-desktop", "-background"}, false},
  };
  // The rule is tried by itself first, with the last argument naming a failed case. The start
  // below then shows that setup acts on it, hiding the window exactly once.
  for (const auto& c : cases) EXPECT_EQ(app::starts_hidden(c.arguments), c.hidden) << c.arguments.back();

  started_app({"corvanta-desktop", "--background"});
  EXPECT_EQ(shell_.hides, 1);
}

TEST_F(SetupTest, StartsEveryBackgroundTaskWithTheApplication) {
  std::atomic<int> started{0};
  app::Application* seen = nullptr;
  hooks_.background_tasks.push_back([&](app::Application& app) {
    // Each task stores its results before it notifies. Once two notifications are seen, the
    // pointer and the count are both final and can be read without a further wait.
    seen = &app;
    ++started;
    shell_.notify("task", "one");
  });
  hooks_.background_tasks.push_back([&](app::Application&) {
    ++started;
    shell_.notify("task", "two");
  });
  auto& app = started_app();
  ASSERT_TRUE(shell_.wait_for([&] { return shell_.notifications.size() == 2; }));
  EXPECT_EQ(started, 2);
  EXPECT_EQ(seen, &app);
}

}  // namespace
