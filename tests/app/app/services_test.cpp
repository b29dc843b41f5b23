/*
 * Checks that the application's services reach the outside: events, the window and notifications
 * through the shell, failures through a line in the log file. Each test makes an application
 * without running setup, calls the services on it, then reads what the fake shell recorded or what
 * the log holds.
 */
#include "app/app/services.h"

#include <fstream>
#include <iterator>

#include "app/app/events.h"
#include "app_fixture.h"

namespace {

using app_test::AppFixture;
using app_test::FakeShell;

class ServicesTest : public AppFixture {};

TEST_F(ServicesTest, EventsCarryTheirNameAndPayload) {
  auto& app = make_app();
  app::emit_changed(app);
  app::emit_settings(app);
  app::emit_sign_in_failed(app, "This link is unavailable");
  EXPECT_EQ(shell_.events, (std::vector<FakeShell::Emitted>{{"desktop:changed", nullptr},
                                                            {"desktop:settings", nullptr},
                                                            {"desktop:sign-in-failed", "This link is unavailable"}}));
}

TEST_F(ServicesTest, ShowAndNotifyReachTheShell) {
  auto& app = make_app();
  app::show(app);
  app::notify(app, "Corvanta 0.2.0 is ready", "It installs the next time you quit or restart Corvanta.");
  EXPECT_EQ(shell_.shows, 1);
  EXPECT_EQ(shell_.notifications,
            (std::vector<FakeShell::Notified>{
                {"Corvanta 0.2.0 is ready", "It installs the next time you quit or restart Corvanta."}}));
}

TEST_F(ServicesTest, FailuresGoToTheLogFolder) {
  auto& app = make_app();
  app::log_failure(app, "files", model::Error::io("No such file or directory (os error 2)"));
  std::ifstream in(folders().logs / "corvanta.log");
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto first_blank = content.find(' ');
  ASSERT_NE(first_blank, std::string::npos);
  // The leading number is not known beforehand, so it only has to exceed a floor. stoll throws if
  // the line does not start with a number.
  EXPECT_GT(std::stoll(content.substr(0, first_blank)), 1'600'000'000);
  // The cut keeps the blank itself, hence the leading space. The error's own text stands before
  // the bar and its detail after it.
  EXPECT_EQ(content.substr(first_blank),
            " 0.1.11 files: Local storage is unavailable | No such file or directory (os error 2)\n");
}

}  // namespace
