#include <gtest/gtest.h>

#include <future>

#include "app/app/application.h"
#include "app/app/events.h"
#include "app/app/fake_shell.h"
#include "app/app/launches.h"
#include "app/app/setup.h"
#include "app/worker/fixture.h"
#include "app/worker/run.h"
#include "platform/single_instance/guard.h"

namespace worker_test {
namespace {

// The program's own wiring: the set-up hook starts the worker, whose first
// pass runs at once for the account signed in at start.
TEST_F(WorkerTest, TheSetUpHookStartsTheWorkerOnTheSignedInAccount) {
  const model::QueueItem item = queue(part + 1);
  start_answers({.parts = {1, 2}});
  fake_.on("POST", "/api/v1/uploads/" + session_uuid + "/complete",
           test_support::Reply{.body = envelope({.status = "completed",
                                                 .web_url = "https://workspace.test/f/1",
                                                 .request_item = R"({"name":"W-2","attached":true})"})});
  ASSERT_TRUE(store_.set("active_account", std::optional<model::Account>(account_)));

  app_test::FakeShell shell;
  app::Runtime runtime(2, {1, 1});
  app::Hooks hooks;
  hooks.background_tasks.push_back(worker::run);
  app::Application app(shell, runtime, {dir_.path() / "data", dir_.path() / "logs", dir_.path() / "instance"},
                       {"/usr/bin/corvanta-desktop"}, hooks);
  ASSERT_FALSE(app::setup(app));

  // Marked uploading, each of the two parts, the item handled.
  const bool handled = shell.wait_for([&] { return shell.events.size() >= 4; });
  runtime.stop();  // the worker's loop would keep the runtime for ever
  ASSERT_TRUE(handled);
  std::lock_guard lock(shell.mutex);
  for (const auto& event : shell.events) EXPECT_EQ(event.event, app::events::changed);
  EXPECT_EQ(stored(item).state, model::QueueState::Completed);
  EXPECT_EQ(shell.notifications, (std::vector<app_test::FakeShell::Notified>{{"Added to W-2", "Return.pdf is attached to W-2."}}));
}

// One thread in each pool, as on a small machine: a pass held up on the
// network must not keep a second launch from being answered at once.
TEST_F(WorkerTest, ALongPassDoesNotHoldUpASecondLaunch) {
  queue(10);
  std::promise<void> pass_waits;
  std::promise<void> release;
  auto released = release.get_future().share();
  fake_.on("POST", std::string("/api/v1/clients/") + client_uuid + "/uploads",
           [&, released](const test_support::LoggedRequest&) {
             pass_waits.set_value();
             released.wait_for(std::chrono::seconds(30));
             return test_support::Reply{.status = 503};
           });
  ASSERT_TRUE(store_.set("active_account", std::optional<model::Account>(account_)));

  app_test::FakeShell shell;
  app::Runtime runtime(1, {1, 1});
  app::Hooks hooks;
  hooks.background_tasks.push_back(worker::run);
  app::Application app(shell, runtime, {dir_.path() / "data", dir_.path() / "logs", dir_.path() / "instance"},
                       {"/usr/bin/corvanta-desktop"}, hooks);
  auto first = platform::single_instance::Guard::acquire(dir_.path() / "data", dir_.path() / "instance");
  ASSERT_TRUE(first.guard && first.guard->primary()) << first.failure;
  ASSERT_FALSE(app::setup(app));
  app::accept_later_launches(app, *first.guard);

  const bool passing = pass_waits.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  auto second = platform::single_instance::Guard::acquire(dir_.path() / "data", dir_.path() / "instance");
  const bool answered = second.guard && second.guard->hand_over({{"corvanta-desktop"}, "/"}, std::chrono::seconds(30));
  const bool shown = shell.wait_for([&] { return shell.shows == 1; });
  release.set_value();
  runtime.stop();
  ASSERT_TRUE(passing);
  EXPECT_TRUE(answered) << "the second launch waited for the pass";
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace worker_test
