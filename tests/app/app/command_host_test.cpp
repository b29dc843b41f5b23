#include "app/app/command_host.h"

#include <atomic>
#include <future>
#include <thread>

#include "app/app/invoke.h"
#include "app/app/launches.h"
#include "app/app/state.h"
#include "app/commands/fake_desktop.h"
#include "app/commands/handler.h"
#include "app_fixture.h"
#include "platform/single_instance/guard.h"
#include "support/fake_workspace.h"

namespace {

using app_test::AppFixture;

// The application with the page's commands plugged in as `main` does, over a
// recording desktop.
class CommandHostTest : public AppFixture {
 protected:
  CommandHostTest() {
    hooks_.commands = [this](app::Application&, const std::string& name, const nlohmann::json& args,
                             app::Responder respond) {
      return commands::invoke(*host_, name, args, [respond = std::move(respond)](commands::Reply reply) {
        respond(app::shell_reply(std::move(reply)));
      });
    };
    hooks_.sign_in_link = [this](app::Application&, const std::string& link) {
      std::lock_guard lock(links_mutex_);
      answered_before_link_ = answered_.load();
      links_.push_back(link);
      links_changed_.notify_all();
    };
  }

  app::Application& start() {
    auto& app = started_app();
    host_ = std::make_unique<app::CommandHost>(app, desktop_, updater_);
    return app;
  }

  commands_test::FakeDesktop desktop_;
  app::Updater updater_{updates::Installation{}};
  std::unique_ptr<app::CommandHost> host_;
  std::mutex links_mutex_;
  std::condition_variable links_changed_;
  std::vector<std::string> links_;
  std::atomic<int> answered_{0};
  int answered_before_link_ = -1;
};

TEST_F(CommandHostTest, ThePageReachesTheCommandsThroughTheShell) {
  auto& app = start();
  std::promise<app::Reply> answered;
  ASSERT_TRUE(app::on_invoke(app, "snapshot", nlohmann::json::object(),
                             [&answered](app::Reply r) { answered.set_value(std::move(r)); }));
  const app::Reply reply = answered.get_future().get();
  ASSERT_TRUE(std::holds_alternative<app::Value>(reply));
  EXPECT_TRUE(std::get<app::Value>(reply).json.starts_with(R"({"account":null,"settings":{"autostart":false,)"))
      << std::get<app::Value>(reply).json;
  EXPECT_FALSE(app::on_invoke(app, "Snapshot", nlohmann::json::object(), [](app::Reply) {}));

  std::optional<app::Reply> refused;
  ASSERT_TRUE(app::on_invoke(app, "retry", nlohmann::json::object(), [&](app::Reply r) { refused = std::move(r); }));
  ASSERT_TRUE(refused && std::holds_alternative<app::Failure>(*refused));
}

TEST_F(CommandHostTest, TheDroppedFilesAndTheAccountAreTheApplicationStates) {
  auto& app = start();
  EXPECT_EQ(host_->account().error().text(), "Sign in to continue");
  app.state().add_dropped({"/tmp/a.pdf"});
  EXPECT_FALSE(host_->take_dropped({"/tmp/b.pdf"}));
  EXPECT_TRUE(host_->take_dropped({"/tmp//a.pdf"}));
  EXPECT_FALSE(host_->take_dropped({"/tmp/a.pdf"}));
  EXPECT_EQ(host_->waiting_update(), std::nullopt);
}

TEST_F(CommandHostTest, SlowTaskCommandsLeaveALaterLaunchsLinkToBeTaken) {
  test_support::FakeWorkspace fake;
  fake.on("POST", "/api/v1/auth/logout", test_support::Reply{.status = 204, .delay = std::chrono::seconds(6)});
  auto& app = start();
  const model::Account account{fake.origin(), "user-1", "tenant-1", "Ada", "Acme"};
  ASSERT_TRUE(fake.keychain().write({"com.corvanta.desktop", account.id()}, "tok-1").ok());
  app.state().set_account(account);

  auto& answered = answered_;
  for (int n = 0; n < 20; ++n) {
    ASSERT_TRUE(app::on_invoke(app, "sign_out", nlohmann::json::object(), [&](app::Reply) { ++answered; }));
  }

  // A later launch hands its link over to the listener, which has a thread
  // of its own: the receipt is confirmed while the sign-outs still wait.
  auto first = platform::single_instance::Guard::acquire(temp_.path() / "guard-data", temp_.path() / "guard");
  ASSERT_TRUE(first.guard && first.guard->primary()) << first.failure;
  app::accept_later_launches(app, *first.guard);
  auto later = platform::single_instance::Guard::acquire(temp_.path() / "guard-data", temp_.path() / "guard");
  ASSERT_TRUE(later.guard && !later.guard->primary()) << later.failure;
  const std::string link = "corvanta-desktop://login/exchange?code=c&state=s";
  EXPECT_TRUE(later.guard->hand_over({{"/usr/bin/corvanta-desktop", link}, "/"}, std::chrono::seconds(4)));
  EXPECT_LT(answered.load(), 20);
  {
    // Its sign-in then runs at once.
    std::unique_lock lock(links_mutex_);
    EXPECT_TRUE(links_changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !links_.empty(); }));
    EXPECT_EQ(links_, std::vector<std::string>{link});
    // Its sign-in did not wait for the sign-outs queued before it.
    EXPECT_EQ(answered_before_link_, 0);
  }
  // Every call still answers; the host must outlive them.
  for (int waited = 0; answered.load() < 20 && waited < 600; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(answered.load(), 20);
  // The listener waits for launches until stopped.
  runtime_.stop();
}

}  // namespace
