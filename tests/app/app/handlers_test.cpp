/*
 * Calls the application's event handlers directly, as a desktop would, and checks what they ask of
 * the fake shell and what they leave in the store or the state. The fixture supplies the shell,
 * runtime, folders and hooks, and tests that need a hook set it before they make the app. Input
 * that must have no effect is covered beside input that acts.
 */
#include "app/app/handlers.h"

#include <algorithm>
#include <fstream>

#include "app/app/events.h"
#include "app_fixture.h"

namespace {

using app_test::AppFixture;
using app_test::FakeShell;

const FakeShell::Notified close_hint{"Corvanta is still running",
                                     "Uploads and edits keep saving. Open Corvanta from the menu bar."};

class HandlersTest : public AppFixture {};

TEST_F(HandlersTest, MenuHoldsOpenSettingsQuitInOrder) {
  const auto& items = app::menu_items();
  ASSERT_EQ(items.size(), 3u);
  // `on_menu_event` acts on these ids, so a renamed id has to change in the next test as well.
  const std::pair<const char*, const char*> expected[] = {{"open", "Open"}, {"settings", "Settings"}, {"quit", "Quit"}};
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].id, expected[i].first);
    EXPECT_EQ(items[i].title, expected[i].second);
  }
}

TEST_F(HandlersTest, MenuItemsActByTheirId) {
  struct Case {
    const char* id;
    int shows;
    std::vector<FakeShell::Emitted> events;
    std::vector<int> exit_codes;
  };
  // Ids match exactly: "Quit" with a capital, an empty id and an unknown one all do nothing.
  // "settings" both shows the window and emits an event with a null payload.
  const Case cases[] = {
      {"open", 1, {}, {}},
      {"settings", 1, {{app::events::settings, nullptr}}, {}},
      {"quit", 0, {}, {0}},
      {"Quit", 0, {}, {}},
      {"", 0, {}, {}},
      {"close", 0, {}, {}},
  };
  for (const auto& c : cases) {
    // A new shell for each case makes the counts start from zero, so a row states totals.
    FakeShell shell;
    app::Application app(shell, runtime_, folders(), {"corvanta-desktop"}, {});
    app::on_menu_event(app, c.id);
    EXPECT_EQ(shell.shows, c.shows) << c.id;
    EXPECT_EQ(shell.events, c.events) << c.id;
    EXPECT_EQ(shell.exit_codes, c.exit_codes) << c.id;
  }
}

TEST_F(HandlersTest, TheTrayDeliversClicksToTheMenuHandler) {
  started_app();
  // Calling an empty std::function throws, so first make sure that the start handed a callback
  // over.
  ASSERT_TRUE(shell_.tray_click);
  shell_.tray_click("quit");
  EXPECT_EQ(shell_.exit_codes, std::vector<int>{0});
}

TEST_F(HandlersTest, ClosingHidesEveryTimeButHintsOnce) {
  auto& app = started_app();
  app::on_window_event(app, app::CloseRequested{});
  app::on_window_event(app, app::CloseRequested{});
  EXPECT_EQ(shell_.hides, 2);
  EXPECT_EQ(shell_.notifications, std::vector<FakeShell::Notified>{close_hint});
  // The first close leaves this setting behind, and it is what keeps the second close quiet.
  auto shown = app.state().store().setting<bool>("close_hint_shown");
  ASSERT_TRUE(shown.ok());
  EXPECT_EQ(*shown, std::optional<bool>(true));
}

TEST_F(HandlersTest, HintShowsAtEveryCloseWhileTheSettingCannotBeRead) {
  auto& app = started_app();
  // The store's folder disappears under the running program.
  std::filesystem::remove_all(folders().data);
  // A plain file in the folder's place keeps the folder from being made again, so the setting
  // stays unreadable for both closes. An unreadable setting counts as a hint not yet shown.
  std::ofstream(folders().data) << "not a folder";
  app::on_window_event(app, app::CloseRequested{});
  app::on_window_event(app, app::CloseRequested{});
  EXPECT_EQ(shell_.notifications, (std::vector<FakeShell::Notified>{close_hint, close_hint}));
}

TEST_F(HandlersTest, HintIsNotShownWhenTheSettingSaysSo) {
  auto& app = started_app();
  // Written straight to the store, as an earlier run would have left it.
  ASSERT_TRUE(app.state().store().set<bool>("close_hint_shown", true).ok());
  app::on_window_event(app, app::CloseRequested{});
  EXPECT_TRUE(shell_.notifications.empty());
  EXPECT_EQ(shell_.hides, 1);
}

TEST_F(HandlersTest, DroppedPathsAreRecordedOnceEach) {
  auto& app = started_app();
  app::on_window_event(app, app::FilesDropped{{"/home/ana/a.pdf", "/home/ana/b.pdf"}});
  // The doubled slash spells a path that is already recorded, so this drop must add nothing.
  app::on_window_event(app, app::FilesDropped{{"/home/ana//a.pdf"}});
  auto& state = app.state();
  // Taking uses the entries up: this call must find both paths, and the later ones neither.
  EXPECT_TRUE(state.take_dropped({"/home/ana/a.pdf", "/home/ana/b.pdf"}));
  // Taken once: the repeated drop left no second entry behind.
  EXPECT_FALSE(state.take_dropped({"/home/ana/a.pdf"}));
  EXPECT_FALSE(state.take_dropped({"/home/ana/b.pdf"}));
}

TEST_F(HandlersTest, ASecondLaunchHandsItsLinksToTheSignInTaskAndShowsTheWindow) {
  std::vector<std::string> links;
  // Links may arrive after the handler has returned, so they go through the shell's locked record,
  // where `wait_for` can see them, and not straight into `links`.
  hooks_.sign_in_link = [&](app::Application&, const std::string& link) {
    shell_.notify("link", link);
  };
  auto& app = make_app();
  // The first argument is the program path and is skipped although it looks like a link. Of the
  // other four, the switch and notes.pdf are not links, which leaves two; the scheme matches in
  // capitals too, and the text is passed on unchanged.
  app::on_second_instance(app,
                          {"corvanta-desktop://not-a-link-as-program-path", "--background",
                           "corvanta-desktop://login/exchange?code=c&state=s", "notes.pdf",
                           "CORVANTA-DESKTOP://login/exchange?code=d&state=t"},
                          "/home/ana");
  ASSERT_TRUE(shell_.wait_for([&] { return shell_.notifications.size() == 2; }));
  for (const auto& n : shell_.notifications) links.push_back(n.body);
  // The order of arrival is not relied on. Capitals sort before small letters, so the link in
  // capitals comes first.
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<std::string>{"CORVANTA-DESKTOP://login/exchange?code=d&state=t",
                                             "corvanta-desktop://login/exchange?code=c&state=s"}));
  EXPECT_EQ(shell_.shows, 1);
  // A later launch's --background does not hide the window that is already running.
  EXPECT_EQ(shell_.hides, 0);
}

TEST_F(HandlersTest, LinksAreDroppedWhileNoSignInTaskIsInstalled) {
  auto& app = make_app();
  // With no hook set the link goes nowhere, yet the window still comes forward.
  app::on_second_instance(app, {"corvanta-desktop", "corvanta-desktop://login/exchange?code=c&state=s"}, "/");
  EXPECT_EQ(shell_.shows, 1);
}

TEST_F(HandlersTest, ProgramLinksAreRecognisedByTheirScheme) {
  struct Case {
    const char* argument;
    bool link;
  };
  // The scheme is compared without regard to case, must open the argument and needs something
  // after its colon: "Corvanta-Desktop:login" is a link even without slashes, "corvanta-desktop:"
  // is not, and neither is a path that merely contains the scheme.
  const Case cases[] = {
      {"corvanta-desktop://login/exchange?code=a&state=b", true},
      {"Corvanta-Desktop:login", true},
      {"corvanta-desktop:", false},
      {"corvanta-desktop", false},
      {"corvanta-desktopx://login", false},
      {"https://firm.example/desktop/connect", false},
      {"--background", false},
      {"/home/ana/corvanta-desktop://x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(app::is_program_link(c.argument), c.link) << c.argument;
}

TEST_F(HandlersTest, TheExitEventRunsTheExitTimeAction) {
  // A count and not a flag, so that an action run twice fails as well.
  int ran = 0;
  hooks_.at_exit = [&](app::Application&) { ++ran; };
  auto& app = make_app();
  app::on_run_event(app, app::RunEvent::Exit);
  EXPECT_EQ(ran, 1);
}

}  // namespace
