#include "app/app/sign_in.h"

#include <fstream>
#include <sstream>

#include "app/app/handlers.h"
#include "app/app/services.h"
#include "app_fixture.h"
#include "support/fake_workspace.h"
#include "url/form.h"
#include "url/url.h"

namespace {

using test_support::Reply;

class NoBrowser : public platform::opener::Opener {
 public:
  model::Status open(const std::string& uri) override {
    opened.push_back(uri);
    return {};
  }
  std::vector<std::string> opened;
};

class SignInHookTest : public app_test::AppFixture {
 protected:
  SignInHookTest() { hooks_.sign_in_link = app::complete_sign_in; }

  // The application's own sign-in, with a browser that only records.
  identity::Context context(app::Application& app) {
    identity::Context wired = app::sign_in_context(app);
    return identity::Context{wired.store,        wired.pending,  wired.set_account, wired.emit_changed,
                             wired.emit_sign_in_failed, wired.log_failure, wired.show, browser_, wired.now};
  }

  std::string state_of_page() {
    auto page = url::parse(browser_.opened.back());
    return url::form_pairs(page->query.value_or("")).at(0).second;
  }

  std::string failure_log() {
    std::ifstream file(folders().logs / "corvanta.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  test_support::FakeWorkspace fake_;
  NoBrowser browser_;
};

TEST_F(SignInHookTest, ALinkSignsTheApplicationIn) {
  fake_.on("POST", "/api/v1/auth/desktop/exchange",
           Reply{.body = R"({"token":"tok","account":{"user_uuid":"u","tenant_id":"t","name":"Ada",)"
                         R"("workspace_name":"Acme"}})"});
  auto& app = started_app();
  ASSERT_TRUE(identity::begin(context(app), fake_.origin()).ok());
  ASSERT_TRUE(app.state().pending_sign_in().current());

  app::on_open_url(app, "corvanta-desktop://login/exchange?code=c&state=" + state_of_page());
  // Showing the window is the task's last step.
  ASSERT_TRUE(shell_.wait_for([&] { return shell_.shows == 1; }));
  ASSERT_EQ(shell_.events.size(), 1u);
  EXPECT_EQ(shell_.events.front().event, "desktop:changed");
  auto account = app.state().account();
  ASSERT_TRUE(account.ok());
  EXPECT_EQ(account->origin, fake_.origin());
  EXPECT_EQ(account->name, "Ada");
  EXPECT_FALSE(app.state().pending_sign_in().current());
  EXPECT_EQ(failure_log(), "");
}

TEST_F(SignInHookTest, AFailedLinkIsLoggedAndReportedToThePage) {
  auto& app = started_app();
  app::on_open_url(app, "corvanta-desktop://login/exchange?code=c&state=s");
  ASSERT_TRUE(shell_.wait_for([&] { return !shell_.events.empty(); }));
  EXPECT_EQ(shell_.events.front().event, "desktop:sign-in-failed");
  EXPECT_EQ(shell_.events.front().payload, "Start sign-in from the desktop app");
  EXPECT_NE(failure_log().find(" 0.1.11 sign-in: Start sign-in from the desktop app\n"), std::string::npos)
      << failure_log();
  EXPECT_FALSE(app.state().account().ok());
  EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
