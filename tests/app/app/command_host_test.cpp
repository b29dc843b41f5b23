/*
 * Runs page commands through the application's invoke hook into a real CommandHost, with a fake
 * desktop and a fake workspace behind it. The hooks are set first, then start() sets the
 * application up and creates the host that they call. Two tests hold slow requests open on
 * purpose, to show that links, dialogs and quick calls still get through. Replies may arrive on
 * other threads, so tests wait for each outstanding call before the host is destroyed.
 */
#include "app/app/command_host.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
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
  CommandHostTest() { wire(); }
  explicit CommandHostTest(ProgramRuntime size) : AppFixture(size) { wire(); }

  // Runs in the constructor, before there is an application or a host. The closures capture `this`
  // and look at host_ only when called, so start() can fill it in later.
  void wire() {
    hooks_.commands = [this](app::Application&, const std::string& name, const nlohmann::json& args,
                             app::Responder respond) {
      return commands::invoke(*host_, name, args, [respond = std::move(respond)](commands::Reply reply) {
        respond(app::shell_reply(std::move(reply)));
      });
    };
    hooks_.sign_in_link = [this](app::Application&, const std::string& link) {
      // The count of answers and the link are stored under one lock, so a test that sees the link
      // also sees how many sign-outs had been answered before it.
      std::lock_guard lock(links_mutex_);
      answered_before_link_ = answered_.load();
      links_.push_back(link);
      links_changed_.notify_all();
    };
  }

  app::Application& start() {
    auto& app = started_app();
    // The host refers to the application, so it can be made only once that exists. No command may
    // be invoked before this line.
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
  // Waits for the answer, which may be given on another thread.
  const app::Reply reply = answered.get_future().get();
  ASSERT_TRUE(std::holds_alternative<app::Value>(reply));
  EXPECT_TRUE(std::get<app::Value>(reply).text().starts_with(R"({"account":null,"settings":{"autostart":false,)"))
      << std::get<app::Value>(reply).text();
  // Command names match by exact letter case; an unknown one is not taken, and its responder is
  // not needed.
  EXPECT_FALSE(app::on_invoke(app, "Snapshot", nlohmann::json::object(), [](app::Reply) {}));

  std::optional<app::Reply> refused;
  // Without its arguments the command is taken but answered with a failure. The answer comes
  // before on_invoke returns, so it can be read without waiting.
  ASSERT_TRUE(app::on_invoke(app, "retry", nlohmann::json::object(), [&](app::Reply r) { refused = std::move(r); }));
  ASSERT_TRUE(refused && std::holds_alternative<app::Failure>(*refused));
}

TEST_F(CommandHostTest, TheDroppedFilesAndTheAccountAreTheApplicationStates) {
  auto& app = start();
  EXPECT_EQ(host_->account().error().text(), "Sign in to continue");
  app.state().add_dropped({"/tmp/a.pdf"});
  EXPECT_FALSE(host_->take_dropped({"/tmp/b.pdf"}));
  // The doubled slash still names the dropped file. Taking it uses it up, so the same file is
  // refused the next time.
  EXPECT_TRUE(host_->take_dropped({"/tmp//a.pdf"}));
  EXPECT_FALSE(host_->take_dropped({"/tmp/a.pdf"}));
  EXPECT_EQ(host_->waiting_update(), std::nullopt);
}

TEST_F(CommandHostTest, SlowTaskCommandsLeaveALaterLaunchsLinkToBeTaken) {
  test_support::FakeWorkspace fake;
  // The delay keeps sign-outs unanswered for 20 seconds, which is the time the launch below has to
  // get through.
  fake.on("POST", "/api/v1/auth/logout", test_support::Reply{.status = 204, .delay = std::chrono::seconds(20)});
  auto& app = start();
  const model::Account account{fake.origin(), "user-1", "tenant-1", "Ada", "Acme"};
  ASSERT_TRUE(fake.keychain().write({"com.corvanta.desktop", account.id()}, "tok-1").ok());
  app.state().set_account(account);

  auto& answered = answered_;
  // Twenty slow calls are more than the small runtime works on at once, so some are still queued
  // when the link arrives.
  for (int n = 0; n < 20; ++n) {
    ASSERT_TRUE(app::on_invoke(app, "sign_out", nlohmann::json::object(), [&](app::Reply) { ++answered; }));
  }

  // A later launch hands its link over to the listener, which has a thread
  // of its own: the receipt is confirmed while the sign-outs still wait.
  auto first = platform::single_instance::Guard::acquire(temp_.path() / "guard-data", temp_.path() / "guard");
  ASSERT_TRUE(first.guard && first.guard->primary()) << first.failure;
  app::accept_later_launches(app, *first.guard);
  // The same folders are already held by `first`, so this guard is not primary and acts as the
  // later launch. `first` must stay alive for that.
  auto later = platform::single_instance::Guard::acquire(temp_.path() / "guard-data", temp_.path() / "guard");
  ASSERT_TRUE(later.guard && !later.guard->primary()) << later.failure;
  const std::string link = "corvanta-desktop://login/exchange?code=c&state=s";
  // The 15 seconds allowed are shorter than the 20-second reply delay, so a confirmation cannot be
  // owed to sign-outs having finished.
  EXPECT_TRUE(later.guard->hand_over({{"/usr/bin/corvanta-desktop", link}, "/"}, std::chrono::seconds(15)));
  EXPECT_LT(answered.load(), 20);
  {
    // Its sign-in then runs at once.
    std::unique_lock lock(links_mutex_);
    // The hook fills the list on another thread, so the list is checked under the lock, and the
    // wait ends at once if the link is already there.
    EXPECT_TRUE(links_changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !links_.empty(); }));
    EXPECT_EQ(links_, std::vector<std::string>{link});
    // Its sign-in did not wait for the sign-outs queued before it.
    EXPECT_EQ(answered_before_link_, 0);
  }
  // Every call still answers; the host must outlive them.
  for (int waited = 0; answered.load() < 20 && waited < 2400; ++waited) {
    // At most 2400 waits of 50 ms, two minutes in all.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(answered.load(), 20);
  // The listener waits for launches until stopped.
  runtime_.stop();
}

// The same application on a runtime of the program's own size.
class BusyCommandHostTest : public CommandHostTest {
 protected:
  BusyCommandHostTest() : CommandHostTest(ProgramRuntime{}) {}
};

TEST_F(BusyCommandHostTest, DialogsAndQuickCallsAreServedWhileMoreSlowCallsThanProcessorsWait) {
  test_support::FakeWorkspace fake;
  std::mutex mutex;
  std::condition_variable changed;
  unsigned searching = 0;
  bool answer_searches = false;
  // Each search is counted and then held inside the workspace's handler until the test releases
  // it. The time limit keeps a failed test from hanging for good.
  fake.on("GET", "/api/v1/clients/browse", [&](const test_support::LoggedRequest&) {
    std::unique_lock lock(mutex);
    ++searching;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(120), [&] { return answer_searches; });
    return test_support::Reply{.body = R"({"data":[],"next_page":null})"};
  });
  const std::string client = "0f8fad5b-d9cb-469f-a165-70867728950e";
  fake.on("GET", "/api/v1/clients/" + client + "/folders", test_support::Reply{.body = R"({"data":[]})"});
  auto& app = start();
  const model::Account account{fake.origin(), "user-1", "tenant-1", "Ada", "Acme"};
  ASSERT_TRUE(fake.keychain().write({"com.corvanta.desktop", account.id()}, "tok-1").ok());
  app.state().set_account(account);

  std::atomic<int> answered{0};
  // More searches than processors: 12 on a machine with 8. hardware_concurrency may return 0 when
  // the number is unknown, which still leaves 4.
  const unsigned slow = std::thread::hardware_concurrency() + 4;
  for (unsigned n = 0; n < slow; ++n) {
    ASSERT_TRUE(app::on_invoke(app, "browse_clients", {{"query", "a"}, {"page", 1}}, [&](app::Reply) { ++answered; }));
  }
  {
    std::unique_lock lock(mutex);
    // Counted in the handler, so reaching `slow` proves that all searches are waiting at the same
    // time and none is queued behind another.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return searching == slow; }))
        << searching << " of " << slow << " searches reached the workspace";
  }

  // While every search waits: the file chooser is asked, the folder chooser
  // too, and a quick call answers.
  const nlohmann::json destination{{"client_uuid", client}, {"client_name", "Acme Ltd"}, {"folder_uuid", nullptr},
                                   {"folder_name", ""}, {"destination", "root"}};
  ASSERT_TRUE(app::on_invoke(app, "choose_files", {{"destination", destination}}, [&](app::Reply) { ++answered; }));
  ASSERT_TRUE(app::on_invoke(app, "watch_folder", {{"suggested", nullptr}}, [&](app::Reply) { ++answered; }));
  std::promise<app::Reply> folders;
  // This answer goes to its own promise instead of the counter, because it has to arrive while the
  // searches are still held.
  ASSERT_TRUE(app::on_invoke(app, "browse_folders", {{"client", client}, {"folder", nullptr}, {"page", 1}},
                             [&](app::Reply reply) { folders.set_value(std::move(reply)); }));
  // Both choosers must have been asked for before any search is released.
  EXPECT_TRUE(desktop_.wait_for([&] { return desktop_.picks.size() == 1 && desktop_.folder_choosers == 1; }));
  auto listed = folders.get_future();
  ASSERT_EQ(listed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const auto reply = listed.get();
  ASSERT_TRUE(std::holds_alternative<app::Value>(reply));
  EXPECT_EQ(std::get<app::Value>(reply).text(), R"({"data":[]})");
  {
    std::lock_guard lock(mutex);
    // Set under the mutex, so a handler cannot check the flag, miss the change and then sleep
    // through the notification.
    answer_searches = true;
  }
  changed.notify_all();
  // Every call answers; the host must outlive them.
  const int calls = static_cast<int>(slow) + 2;
  // The total is the searches plus the two choosers, so 12 searches make 14 calls. The wait lasts
  // at most 1200 times 50 ms, one minute.
  for (int waited = 0; answered.load() < calls && waited < 1200; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(answered.load(), calls);
}

}  // namespace
