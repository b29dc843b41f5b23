/*
 * Checks a browser sign-in from the link that comes back to the application down to the stored
 * account. A test begins a sign-in with a recording browser, takes the state from the page it
 * would have opened, and passes a link with that state to on_open_url, which runs the sign-in hook
 * as a task. The fake workspace answers the exchange, and the shell's events, the log, the store
 * and the keychain show the outcome. Other tests cover a link nobody asked for, a link with no
 * thread to run on, and a sign-in that lands in the middle of a sign-out.
 */
#include "app/app/sign_in.h"

#include <fstream>
#include <future>
#include <sstream>

#include "app/app/command_host.h"
#include "app/app/handlers.h"
#include "app/app/services.h"
#include "app/commands/fake_desktop.h"
#include "app/commands/handler.h"
#include "app_fixture.h"
#include "support/fake_workspace.h"
#include "url/form.h"
#include "url/url.h"

namespace {

using test_support::Reply;

class NoBrowser : public platform::opener::Opener {
 public:
  // Reports success, so a sign-in begins as it would with a real browser, and keeps the address
  // for state_of_page to read.
  model::Status open(const std::string& uri) override {
    opened.push_back(uri);
    return {};
  }
  std::vector<std::string> opened;
};

class SignInHookTest : public app_test::AppFixture {
 protected:
  // Set before a test starts the application, so the links it opens go through the real sign-in
  // and not an empty hook.
  SignInHookTest() { hooks_.sign_in_link = app::complete_sign_in; }

  // The application's own sign-in, with a browser that only records.
  identity::Context context(app::Application& app) {
    identity::Context wired = app::sign_in_context(app);
    // Everything but the opener is passed on from the application's context. The pending sign-in
    // begun here is therefore the one the link's task looks for later.
    return identity::Context{wired.store,        wired.pending,  wired.set_account, wired.emit_changed,
                             wired.emit_sign_in_failed, wired.log_failure, wired.show, browser_, wired.now};
  }

  // Needs a sign-in begun beforehand, as back() on an empty list is undefined. The state must be
  // the first pair of the page's query: for a query of state=abc&x=1 this gives abc.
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
  // The sign-in is still pending here, and must be gone once the link has been used.
  ASSERT_TRUE(app.state().pending_sign_in().current());

  app::on_open_url(app, "corvanta-desktop://login/exchange?code=c&state=" + state_of_page());
  // Showing the window is the task's last step.
  ASSERT_TRUE(shell_.wait_for([&] { return shell_.shows == 1; }));
  ASSERT_EQ(shell_.events.size(), 1u);
  EXPECT_EQ(shell_.events.front().event, "desktop:changed");
  auto account = app.state().account();
  ASSERT_TRUE(account.ok());
  // The exchange's reply carries no origin, so the account's has to match the one the sign-in was
  // begun with.
  EXPECT_EQ(account->origin, fake_.origin());
  EXPECT_EQ(account->name, "Ada");
  EXPECT_FALSE(app.state().pending_sign_in().current());
  EXPECT_EQ(failure_log(), "");
}

TEST_F(SignInHookTest, AFailedLinkIsLoggedAndReportedToThePage) {
  auto& app = started_app();
  // No sign-in was begun, so there is no state to match. The link is refused before anything is
  // sent, which the empty request list at the end confirms.
  app::on_open_url(app, "corvanta-desktop://login/exchange?code=c&state=s");
  ASSERT_TRUE(shell_.wait_for([&] { return !shell_.events.empty(); }));
  EXPECT_EQ(shell_.events.front().event, "desktop:sign-in-failed");
  EXPECT_EQ(shell_.events.front().payload, "Start sign-in from the desktop app");
  EXPECT_NE(failure_log().find(" 0.1.11 sign-in: Start sign-in from the desktop app\n"), std::string::npos)
      << failure_log();
  EXPECT_FALSE(app.state().account().ok());
  EXPECT_TRUE(fake_.requests().empty());
}

// The system has no thread to spare for the link's sign-in.
class NoThreadForSignInTest : public app_test::AppFixture {
 protected:
  // Whatever is handed over to run is dropped, and false tells the application that no thread took
  // it.
  NoThreadForSignInTest() : AppFixture([](std::function<void()>) { return false; }) {
    hooks_.sign_in_link = [this](app::Application&, const std::string&) { ++ran_; };
  }
  int ran_ = 0;
};

TEST_F(NoThreadForSignInTest, ALinkWithNoThreadToRunItFailsTheSignIn) {
  auto& app = started_app();
  app::on_open_url(app, "corvanta-desktop://login/exchange?code=c&state=s");
  // Read without waiting: no task exists to report later, so the failure has to be out by the time
  // on_open_url returns.
  ASSERT_EQ(shell_.events.size(), 1u);
  EXPECT_EQ(shell_.events.front().event, "desktop:sign-in-failed");
  EXPECT_EQ(shell_.events.front().payload, "Start sign-in again");
  std::ifstream file(folders().logs / "corvanta.log");
  std::stringstream log;
  log << file.rdbuf();
  EXPECT_NE(log.str().find(" 0.1.11 sign-in: Start sign-in again | no thread could be started for the sign-in\n"),
            std::string::npos)
      << log.str();
  EXPECT_EQ(ran_, 0);
}

TEST_F(SignInHookTest, ASignInThatLandsWhileASignOutWaitsOnTheWorkspaceStays) {
  fake_.on("POST", "/api/v1/auth/desktop/exchange",
           Reply{.body = R"({"token":"tok-new","account":{"user_uuid":"u","tenant_id":"t","name":"Ada",)"
                         R"("workspace_name":"Acme"}})"});
  auto& app = started_app();
  // The leaving account is put where a real sign-in leaves it: its token in the keychain, its
  // record in the store and itself in the state. The sign-out has to deal with all three.
  const model::Account leaving{fake_.origin(), "user-0", "tenant-0", "Bea", "Acme"};
  const platform::keychain::ItemName leaving_key{"com.corvanta.desktop", leaving.id()};
  ASSERT_TRUE(fake_.keychain().write(leaving_key, "tok-old").ok());
  ASSERT_TRUE(app.state().store().set("active_account", std::optional(leaving)).ok());
  app.state().set_account(leaving);
  ASSERT_TRUE(identity::begin(context(app), fake_.origin()).ok());
  // Built before the sign-out starts, since the handler below uses it from within the logout
  // request.
  const std::string link = "corvanta-desktop://login/exchange?code=c&state=" + state_of_page();
  // The workspace answers the sign-out only once the browser's sign-in has
  // landed.
  fake_.on("POST", "/api/v1/auth/logout", [&](const test_support::LoggedRequest&) {
    // The whole sign-in runs inside the logout request. The sign-out starts with Bea signed in and
    // gets its 204 only when Ada is, so it must not clear whoever is signed in by then.
    app::on_open_url(app, link);
    EXPECT_TRUE(shell_.wait_for([&] { return shell_.shows == 1; }));
    return Reply{.status = 204};
  });

  commands_test::FakeDesktop desktop;
  app::Updater updater{updates::Installation{}};
  app::CommandHost host(app, desktop, updater);
  std::promise<commands::Reply> answered;
  // The command answers through a callback, possibly from another thread, so the promise carries
  // the reply back here.
  ASSERT_TRUE(commands::invoke(host, "sign_out", nlohmann::json::object(),
                               [&](commands::Reply reply) { answered.set_value(std::move(reply)); }));
  auto reply = answered.get_future();
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(reply.get(), commands::Reply::null());

  auto account = app.state().account();
  ASSERT_TRUE(account.ok());
  EXPECT_EQ(account->name, "Ada");
  auto stored = app.state().store().setting<std::optional<model::Account>>("active_account");
  ASSERT_TRUE(stored.ok() && stored->has_value() && stored->value().has_value());
  // Three steps down: the result of the read, the setting that may be absent, and the account that
  // may be stored as null.
  EXPECT_EQ(***stored, *account);
  auto kept = fake_.keychain().read({"com.corvanta.desktop", account->id()});
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(*kept, std::optional<std::string>("tok-new"));
  auto gone = fake_.keychain().read(leaving_key);
  // The read itself has to succeed, so that an empty answer means a deleted token and not a
  // keychain that failed.
  ASSERT_TRUE(gone.ok());
  EXPECT_EQ(*gone, std::nullopt) << "the account signed out loses its token";
}

}  // namespace
