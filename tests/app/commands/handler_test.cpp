/*
 * Pins down the command table and the rules for answering a call. Most tests send a command by
 * name through a fake host and compare the reply, while a few hand a command body or a pool job
 * straight to the function that runs it. Between them they cover where a command runs, what
 * happens to unknown names and bad arguments, and how an exception, a busy lane or a lack of
 * threads still ends in a reply.
 */
#include "app/commands/handler.h"
#include "app/commands/message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "fake_host.h"

namespace {

using commands::Reply;
using commands::Runs;
using commands_test::FakeHost;

TEST(CommandTableTest, HoldsTheTwentyEightCommandsOnceEachWhereTheyRun) {
  const auto table = commands::table();
  std::set<std::string_view> names;
  std::map<Runs, int> counts;
  for (const auto& command : table) {
    names.insert(command.name);
    EXPECT_GE(command.name.size(), 5u) << command.name;
    EXPECT_LE(command.name.size(), 17u) << command.name;
    ++counts[command.runs];
    // Exactly one of the two function pointers is set: staged for a command split between task and
    // pool, body for the others.
    if (command.runs == Runs::TaskAndPool) {
      EXPECT_TRUE(command.staged != nullptr && command.body == nullptr) << command.name;
    } else {
      EXPECT_TRUE(command.body != nullptr && command.staged == nullptr) << command.name;
    }
  }
  // Equal sizes for the table and the set of names rule out duplicates. The counts add up to the
  // same total, 12 + 9 + 1 + 6 = 28, so no command runs in some further way.
  EXPECT_EQ(table.size(), 28u);
  EXPECT_EQ(names.size(), 28u);
  EXPECT_EQ(counts[Runs::Inline], 12);
  EXPECT_EQ(counts[Runs::Task], 9);
  EXPECT_EQ(counts[Runs::Shared], 1);
  EXPECT_EQ(counts[Runs::TaskAndPool], 6);
  EXPECT_EQ(commands::find("snapshot")->runs, Runs::Shared);
  // Six distinct names against a count of 6 above, so this list is the whole group. The nine names
  // in the next loop cover the Task group in the same way.
  for (const char* pooled :
       {"choose_files", "accept_drop", "watch_folder", "file_watched", "finish_editing", "save_edit_copy"}) {
    ASSERT_NE(commands::find(pooled), nullptr) << pooled;
    EXPECT_EQ(commands::find(pooled)->runs, Runs::TaskAndPool) << pooled;
  }
  for (const char* waits : {"sign_out", "check_update", "browse_clients", "browse_jobs",
                            "browse_folders", "browse_files", "create_folder", "rename_folder", "open_for_editing"}) {
    ASSERT_NE(commands::find(waits), nullptr) << waits;
    EXPECT_EQ(commands::find(waits)->runs, Runs::Task) << waits;
  }
}

TEST(CommandHandlerTest, NamesThatAreNotCommandsAreLeftToTheShell) {
  FakeHost host;
  // Matching is exact: a capital, a space on either side, a trailing newline or one more character
  // makes a name unknown. False then goes with a callback that was not called, so the caller still
  // owes the answer.
  for (const char* name : {"Snapshot", "snapshot ", " snapshot", "", "unknown", "retry\n", "browse_clients2", "RETRY"}) {
    bool answered = false;
    EXPECT_FALSE(commands::invoke(host, name, nlohmann::json::object(), [&](Reply) { answered = true; })) << name;
    EXPECT_FALSE(answered) << name;
  }
}

TEST(CommandHandlerTest, InlineCommandsAnswerOnTheCallingThreadBeforeReturning) {
  FakeHost host;
  std::optional<Reply> reply;
  std::thread::id answered_on;
  ASSERT_TRUE(commands::invoke(host, "retry", {{"id", "q1"}}, [&](Reply r) {
    reply = std::move(r);
    answered_on = std::this_thread::get_id();
  }));
  // Read straight after invoke with no waiting, which works only if the callback has already run.
  // Whether the retry succeeded does not matter here.
  ASSERT_TRUE(reply);
  EXPECT_EQ(answered_on, std::this_thread::get_id());
}

TEST(CommandHandlerTest, ABadArgumentIsAnsweredAndTheCommandDoesNotRun) {
  FakeHost host;
  host.sign_in(commands_test::account());
  // A number where text is expected. The reply has to name both the argument and the command.
  const Reply reply = host.call("retry", {{"id", 5}});
  ASSERT_FALSE(reply.ok());
  EXPECT_NE(reply.text().find("`id`"), std::string::npos) << reply.text();
  EXPECT_NE(reply.text().find("`retry`"), std::string::npos) << reply.text();
  EXPECT_TRUE(host.desktop_.changed_events().empty());
}

TEST(CommandHandlerTest, TaskCommandsWaitOnTheLaneForNetworkWork) {
  FakeHost host;
  // Both flags start at the opposite of what is expected, so the test also fails if fetch is never
  // called.
  std::atomic<bool> on_lane{false};
  std::atomic<bool> on_worker{true};
  host.fetch = [&]() -> model::Result<std::optional<std::string>> {
    on_lane = host.on_network_lane();
    on_worker = host.on_worker();
    return std::optional<std::string>("0.2.0");
  };
  const Reply reply = host.call("check_update");
  EXPECT_EQ(reply, Reply::written("\"0.2.0\""));
  EXPECT_TRUE(on_lane);
  EXPECT_FALSE(on_worker);
}

TEST(CommandHandlerTest, ATaskCallThatFindsNoTurnOnTheNetworkLaneFailsAsAConnection) {
  FakeHost host;
  host.sign_in(commands_test::account());
  // The calls below carry no arguments, and still the answer is the connection text rather than a
  // complaint about a missing argument.
  host.keep_network_busy();
  const auto failed = Reply::failure("The connection failed. Check your internet connection and retry");
  for (const auto& command : commands::table()) {
    if (command.runs != Runs::Task) continue;
    EXPECT_EQ(host.call(command.name), failed) << command.name;
  }
}

Reply throws_library_error(commands::Host&, commands::Arguments&) {
  // at() throws for a missing key, so no reply is built.
  return Reply::value(nlohmann::json::object().at("missing"));
}
// An int does not derive from std::exception, so a handler for that type alone would miss it.
Reply throws_anything(commands::Host&, commands::Arguments&) { throw 7; }
Reply answers(commands::Host&, commands::Arguments& args) { return Reply::value(args.text("id")); }

TEST(CommandHandlerTest, AnExceptionFromABodyBecomesAFailureOfThatCall) {
  FakeHost host;
  const nlohmann::json args{{"id", "3"}};
  struct Case {
    commands::Command command;
    Reply reply;
  };
  const Case cases[] = {
      {{"throws_library", Runs::Inline, throws_library_error}, Reply::failure(commands::unexpected_failure)},
      {{"throws_anything", Runs::Task, throws_anything}, Reply::failure(commands::unexpected_failure)},
      {{"answers", Runs::Inline, answers}, Reply::written("\"3\"")},
  };
  // run_body takes the command itself, so these made-up commands need no entry in the table.
  for (const auto& c : cases) EXPECT_EQ(commands::run_body(c.command, host, args), c.reply) << c.command.name;
}

TEST(CommandHandlerTest, APoolJobThatEndsAbnormallyAnswersItsCommandsOwnText) {
  // The reply carries the job's own text, and the exception's "dialog" does not reach the user.
  const commands::PoolJob throws{[]() -> Reply { throw std::runtime_error("dialog"); }, "File selection failed"};
  EXPECT_EQ(commands::run_job(throws), Reply::failure("File selection failed"));
  const commands::PoolJob answers{[] { return Reply::null(); }, "File selection failed"};
  EXPECT_EQ(commands::run_job(answers), Reply::null());
}

TEST(CommandHandlerTest, ACallThatNoThreadCanRunIsAnsweredWithItsFailure) {
  FakeHost host;
  host.sign_in(commands_test::account());
  host.run_out_of_threads();
  struct Case {
    const char* name;
    nlohmann::json args;
    const char* answer;
  };
  // A suggested folder leads watch_folder to its job and no suggestion leads it to its dialog;
  // both must end in the same text.
  const Case cases[] = {
      {"check_update", nlohmann::json::object(), commands::unexpected_failure},  // the network lane's
      {"snapshot", nlohmann::json::object(), commands::unexpected_failure},      // the pool's
      {"watch_folder", {{"suggested", "/nowhere/Corvanta Print"}}, "The folder could not be added"},  // its job
      {"watch_folder", nlohmann::json::object(), "The folder could not be added"},  // its dialog
  };
  for (const auto& c : cases) EXPECT_EQ(host.call(c.name, c.args), Reply::failure(c.answer)) << c.name << c.args;
}

TEST(CommandHandlerTest, MessageIsTheErrorsDisplayTextUnchanged) {
  // The storage detail is replaced by a general text, the API error shows its status, and an
  // invalid-input error passes its text through as given.
  EXPECT_EQ(commands::message(model::Error::sql("disk I/O error")), "Queue storage is unavailable");
  EXPECT_EQ(commands::message(model::Error::api(409)), "The server could not accept this request (409)");
  EXPECT_EQ(commands::message(model::Error::invalid("Sign in to continue")), "Sign in to continue");
  EXPECT_EQ(Reply::error(model::Error::sign_in_rejected()), Reply::failure("Sign in again to continue"));
}

}  // namespace
