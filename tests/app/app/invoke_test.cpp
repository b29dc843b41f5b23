#include "app/app/invoke.h"

#include <set>
#include <thread>

#include "app/app/command_table.h"
#include "app_fixture.h"

namespace {

using app_test::AppFixture;

class InvokeTest : public AppFixture {};

TEST_F(InvokeTest, TableHoldsTheTwentyEightCommandsOnceEach) {
  const auto table = app::command_table();
  std::set<std::string_view> names;
  int inline_count = 0;
  for (const auto& command : table) {
    names.insert(command.name);
    EXPECT_GE(command.name.size(), 5u) << command.name;
    EXPECT_LE(command.name.size(), 17u) << command.name;
    if (command.runs == app::Runs::Inline) ++inline_count;
  }
  EXPECT_EQ(table.size(), 28u);
  EXPECT_EQ(names.size(), 28u);
  EXPECT_EQ(inline_count, 15);
  for (const char* waits : {"sign_out", "check_update", "choose_files", "accept_drop", "browse_clients", "browse_jobs",
                            "browse_folders", "browse_files", "create_folder", "rename_folder", "open_for_editing",
                            "watch_folder", "file_watched"}) {
    const auto it = std::find_if(table.begin(), table.end(), [&](const auto& c) { return c.name == waits; });
    ASSERT_NE(it, table.end()) << waits;
    EXPECT_EQ(it->runs, app::Runs::Task) << waits;
  }
}

TEST_F(InvokeTest, NamesThatAreNotCommandsAreLeftToTheShell) {
  auto& app = make_app();
  for (const char* name : {"Snapshot", "snapshot ", "", "unknown", "retry\n", "browse_clients2"}) {
    bool answered = false;
    EXPECT_FALSE(app::on_invoke(app, name, nlohmann::json::object(), [&](app::Reply) { answered = true; })) << name;
    EXPECT_FALSE(answered) << name;
  }
  EXPECT_EQ(app::not_found("Snapshot"), "Command Snapshot not found");
}

TEST_F(InvokeTest, InlineCommandsAnswerBeforeReturning) {
  auto& app = make_app();
  std::optional<app::Reply> reply;
  std::thread::id answered_on;
  ASSERT_TRUE(app::on_invoke(app, "snapshot", nlohmann::json::object(), [&](app::Reply r) {
    reply = std::move(r);
    answered_on = std::this_thread::get_id();
  }));
  ASSERT_TRUE(reply);
  EXPECT_EQ(answered_on, std::this_thread::get_id());
  // Bodies not built yet say so rather than pretend to work.
  ASSERT_TRUE(std::holds_alternative<app::Failure>(*reply));
  EXPECT_EQ(std::get<app::Failure>(*reply).text, "This part of Corvanta is not available yet");
}

TEST_F(InvokeTest, TaskCommandsAnswerFromTheRuntime) {
  auto& app = make_app();
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::thread::id> answered_on;
  ASSERT_TRUE(app::on_invoke(app, "browse_clients", {{"query", ""}, {"page", 1}}, [&](app::Reply r) {
    EXPECT_TRUE(std::holds_alternative<app::Failure>(r));
    std::lock_guard lock(mutex);
    answered_on = std::this_thread::get_id();
    done.notify_all();
  }));
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return answered_on.has_value(); }));
  EXPECT_NE(*answered_on, std::this_thread::get_id());
}

app::Reply throws_library_error(app::Application&, const nlohmann::json& args) {
  return nlohmann::json(args.at("missing").get<std::string>());
}

app::Reply throws_anything(app::Application&, const nlohmann::json&) { throw 7; }

app::Reply answers(app::Application&, const nlohmann::json& args) { return args; }

TEST_F(InvokeTest, AnExceptionFromABodyBecomesAFailureOfThatCall) {
  auto& app = make_app();
  const nlohmann::json args{{"id", 3}};
  struct Case {
    app::Command command;
    std::optional<nlohmann::json> value;
  };
  const Case cases[] = {
      {{"throws_library", app::Runs::Inline, throws_library_error}, std::nullopt},
      {{"throws_anything", app::Runs::Task, throws_anything}, std::nullopt},
      {{"answers", app::Runs::Inline, answers}, args},
  };
  for (const auto& c : cases) {
    const app::Reply reply = app::run_body(c.command, app, args);
    if (c.value) {
      ASSERT_TRUE(std::holds_alternative<nlohmann::json>(reply)) << c.command.name;
      EXPECT_EQ(std::get<nlohmann::json>(reply), *c.value);
    } else {
      ASSERT_TRUE(std::holds_alternative<app::Failure>(reply)) << c.command.name;
      EXPECT_EQ(std::get<app::Failure>(reply).text, "This request could not be completed. Try again.");
    }
  }
}

}  // namespace
