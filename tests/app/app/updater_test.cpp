/*
 * Checks how the updater is tied to the application: its context shares the application's slot for
 * a ready update, speaks through the shell and writes to the log, and its exit step uses up a
 * waiting update. The installation in these tests points at a program path in the temporary folder
 * where no file exists, so an install that went through would leave one behind.
 */
#include "app/app/updater.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/app/handlers.h"
#include "app/app/state.h"
#include "app_fixture.h"

namespace {

class UpdaterTest : public app_test::AppFixture {};

TEST_F(UpdaterTest, ContextSpeaksThroughTheShell) {
  auto& app = started_app();
  app::Updater updater(updates::Installation{temp_.path() / "corvanta-desktop", {}});
  const auto& context = updater.context(app);
  // Compares addresses, not contents: an update put in the slot through one must be seen through
  // the other.
  EXPECT_EQ(&context.ready_update, &app.state().ready_update());

  context.changed();
  context.notify("An update is ready", "Restart to install it.");
  ASSERT_TRUE(shell_.wait_for([&] { return !shell_.events.empty() && !shell_.notifications.empty(); }));
  // Taken after the wait, so the shell's lists are not read while another thread adds to them.
  std::lock_guard lock(shell_.mutex);
  EXPECT_EQ(shell_.events.front().event, "desktop:changed");
  EXPECT_EQ(shell_.notifications.front(), (app_test::FakeShell::Notified{"An update is ready", "Restart to install it."}));
}

TEST_F(UpdaterTest, RefusedPackagesAreLoggedUnderTheUpdateLabel) {
  auto& app = started_app();
  app::Updater updater(updates::Installation{temp_.path() / "corvanta-desktop", {}});
  updater.context(app).log_failure(
      model::Error::invalid("The update could not be downloaded. Retry later", "signed as version 0.1.5"));
  std::ifstream log(folders().logs / "corvanta.log");
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  EXPECT_NE(line.find(" update: The update could not be downloaded. Retry later | signed as version 0.1.5"),
            std::string::npos)
      << line;
}

TEST_F(UpdaterTest, ARestartLeavesOutTheLaunchsLinks) {
  auto& app = started_app();
  // Both links must go, the second showing that the scheme's letter case does not matter. The used
  // link would otherwise be opened again by the restarted program. Flags and file names stay, in
  // their order.
  app::Updater updater(updates::Installation{
      temp_.path() / "corvanta-desktop",
      {"corvanta-desktop", "--background", "corvanta-desktop://login/exchange?code=used&state=s", "Corvanta-Desktop:x",
       "notes.pdf"}});
  EXPECT_EQ(updater.context(app).installation.arguments,
            (std::vector<std::string>{"corvanta-desktop", "--background", "notes.pdf"}));
}

TEST_F(UpdaterTest, ExitEventTakesTheWaitingUpdateOutEvenWhenItCannotInstall) {
  // Shared with the exit hook, whose copy keeps the updater alive for as long as the hook is.
  auto updater = std::make_shared<app::Updater>(updates::Installation{temp_.path() / "corvanta-desktop", {}});
  hooks_.at_exit = [updater](app::Application& app) { updater->install_at_exit(app); };
  auto& app = started_app();
  {
    // The inner block ends the slot's life before waiting() and the exit hook use the same update.
    auto slot = updates::ready(app.state().ready_update());
    ASSERT_TRUE(slot.ok());
    **slot = updates::Ready{{"9.9.9", "https://example.invalid/p", "not a signature"}, {0x7f, 'E', 'L', 'F'}};
  }
  ASSERT_EQ(updates::waiting(app.state().ready_update()), "9.9.9");

  app::on_run_event(app, app::RunEvent::Exit);

  // The signature is not a real one, so the install fails, and the update is still taken out of
  // the slot. The missing program file shows that its bytes were not written.
  EXPECT_EQ(updates::waiting(app.state().ready_update()), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "corvanta-desktop"));
}

}  // namespace
