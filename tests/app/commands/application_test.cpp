/*
 * Exercises the set_autostart, open_web, check_update and install_update commands through a fake
 * host that records what the desktop was asked to do. Tests switch on failures with flags, or
 * replace the fetch and install functions, then compare the reply with the recorded calls and the
 * stored settings. Together the autostart tests pin an order: read the settings, change the login
 * entry, then save and announce.
 */
#include "app/commands/application.h"

#include <gtest/gtest.h>

#include "fake_host.h"
#include "model/settings.h"
#include "store/settings.h"

// Named, not anonymous: the folder's test files are compiled together.
namespace application_test {

using commands::Reply;
using commands_test::FakeHost;

using commands_test::changed;

class ApplicationCommandsTest : public ::testing::Test {
 protected:
  ApplicationCommandsTest() { host_.sign_in(account_); }

  // Reads the store afresh on each call, so it shows what a command saved. After a failed read it
  // fails the test and returns default settings.
  model::Settings settings() {
    auto stored = store::settings(host_.store(), account_.id());
    EXPECT_TRUE(stored.ok());
    return stored.ok() ? *stored : model::Settings{};
  }

  FakeHost host_;
  model::Account account_ = commands_test::account();
};

TEST_F(ApplicationCommandsTest, SetAutostartTurnsTheEntryAndRecordsItKeepingTheOtherSettings) {
  model::Settings before;
  // A recent client is stored first, so that a command writing fresh settings instead of updating
  // the stored ones would be caught.
  before.recent_clients = {{"c", "Acme", std::nullopt, "", "root", std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt}};
  ASSERT_TRUE(host_.store().set("settings:" + account_.id(), before).ok());
  EXPECT_EQ(host_.call("set_autostart", {{"enabled", true}}), Reply::null());
  // Repeating the same value is not skipped: the entry is set again and a second event follows,
  // which the counts below expect.
  EXPECT_EQ(host_.call("set_autostart", {{"enabled", true}}), Reply::null());
  EXPECT_EQ(host_.desktop_.autostart, (std::vector<bool>{true, true}));
  EXPECT_TRUE(settings().autostart);
  EXPECT_EQ(settings().recent_clients, before.recent_clients);
  EXPECT_EQ(host_.desktop_.changed_events().size(), 2u);
  EXPECT_EQ(host_.call("set_autostart", {{"enabled", false}}), Reply::null());
  EXPECT_FALSE(settings().autostart);
}

TEST_F(ApplicationCommandsTest, SetAutostartThatCannotChangeTheEntryWritesNothing) {
  host_.desktop_.autostart_fails = true;
  EXPECT_EQ(host_.call("set_autostart", {{"enabled", true}}),
            Reply::failure("The start at login setting could not be saved"));
  // The entry is changed before the setting is saved, so a failure there leaves the stored value
  // at its default of off.
  EXPECT_FALSE(settings().autostart);
  EXPECT_TRUE(host_.desktop_.changed_events().empty());
}

TEST_F(ApplicationCommandsTest, SetAutostartWithUnreadableSettingsLeavesTheEntryAlone) {
  ASSERT_TRUE(host_.store().set("settings:" + account_.id(), std::string("broken")).ok());
  EXPECT_EQ(host_.call("set_autostart", {{"enabled", true}}), Reply::failure("Saved data is invalid"));
  // Unreadable settings stop the command before it touches the entry. Otherwise the desktop would
  // start the program at login with no record of it.
  EXPECT_TRUE(host_.desktop_.autostart.empty());
}

TEST_F(ApplicationCommandsTest, OpenWebOpensOnlyAddressesOfTheSignedInWorkspace) {
  struct Case {
    std::string url;
    Reply reply;
  };
  // A user name in front of the right host is still refused as outside the workspace, while text
  // that does not parse as an address gets a different message.
  const Case cases[] = {
      {"https://acme.example/clients/c1/files/f1", Reply::null()},
      {"https://other.example/clients", Reply::failure("This link is outside your workspace")},
      {"https://user@acme.example/clients", Reply::failure("This link is outside your workspace")},
      {"not an address", Reply::failure("This link is unavailable")},
  };
  for (const auto& c : cases) EXPECT_EQ(host_.call("open_web", {{"url", c.url}}), c.reply) << c.url;
  // Holds one address after four calls, which shows that the refused ones never reached the
  // browser.
  EXPECT_EQ(host_.desktop_.opened, (std::vector<std::string>{"https://acme.example/clients/c1/files/f1"}));
  host_.desktop_.open_fails = true;
  EXPECT_EQ(host_.call("open_web", {{"url", "https://acme.example/2fa/setup"}}),
            Reply::failure("The browser could not open"));
  // Comes last because it signs the account out, and the cases above need the signed-in workspace
  // to compare with.
  host_.clear_account();
  EXPECT_EQ(host_.call("open_web", {{"url", "https://acme.example/"}}), Reply::failure("Sign in to continue"));
}

TEST_F(ApplicationCommandsTest, CheckUpdateAnswersTheVersionNullOrTheFailure) {
  // A successful result holding an empty optional means there is no version to report. It becomes
  // a null reply, distinct from the error below.
  host_.fetch = [] { return model::Result<std::optional<std::string>>(std::optional<std::string>()); };
  EXPECT_EQ(host_.call("check_update"), Reply::null());
  host_.fetch = [] {
    return model::Result<std::optional<std::string>>(model::Error::invalid("Updates could not be checked. Retry later"));
  };
  EXPECT_EQ(host_.call("check_update"), Reply::failure("Updates could not be checked. Retry later"));
}

TEST_F(ApplicationCommandsTest, InstallUpdateRestartsOnlyWhenAnUpdateWasInstalled) {
  // The fake's own install function is still in place here: it succeeds without installing
  // anything, so no restart may follow.
  EXPECT_EQ(host_.call("install_update"), Reply::null());
  EXPECT_EQ(host_.desktop_.restarts, 0);

  host_.install = [] { return model::Result<bool>(model::Error::invalid("The update could not be installed. Retry later")); };
  EXPECT_EQ(host_.call("install_update"), Reply::failure("The update could not be installed. Retry later"));
  EXPECT_EQ(host_.desktop_.restarts, 0);

  host_.install = [] { return model::Result<bool>(true); };
  (void)host_.call("install_update");
  // The count was still zero after the two earlier calls, so this one restart belongs to the
  // successful install.
  EXPECT_EQ(host_.desktop_.restarts, 1);
}

}  // namespace application_test
