#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <variant>

#include "app/commands/arguments.h"
#include "app/commands/host.h"
#include "app/commands/reply.h"

namespace commands {

// Where a command runs. Inline: on the main thread, answered before the
// handler returns. Task: away from the main thread, all of it on the lane for
// network work, since it waits on the network. Shared: as Task, and calls
// that come while it runs share its next run and its one answer (see
// `SharedRuns`); for a command that reads no arguments (the Snapshot, which
// reads and answers the account's whole history). TaskAndPool: a quick first
// part (arguments, account, checks) as a task of the worker threads, then the
// capture and store work as one job of the pool for blocking work, after the
// dialog, if any, on the lane for dialogs.
enum class Runs { Inline, Task, Shared, TaskAndPool };

// The blocking second part of a TaskAndPool command.
struct PoolJob {
  std::function<Reply()> work;
  // The command's own answer when the job ends abnormally (throws) or no
  // thread can run it.
  const char* abnormal;
};
// A TaskAndPool command's dialog and what it reads to prepare it: its answer
// already (a cancel, a refusal) or the job that goes on with the user's
// choice. Only the dialog waits on the lane for dialogs; the work after it,
// however long, runs on the pool.
struct DialogJob {
  std::function<std::variant<Reply, PoolJob>()> ask;
  // The command's own answer when the dialog part ends abnormally (throws)
  // or no thread can run it.
  const char* abnormal;
};
// What the first part of a TaskAndPool command gives: its answer already,
// or the job that will give it.
using Staged = std::variant<Reply, PoolJob, DialogJob>;

using Body = Reply (*)(Host& host, Arguments& args);
using StagedBody = Staged (*)(Host& host, Arguments& args);

struct Command {
  std::string_view name;
  Runs runs;
  // Inline, Task and Shared commands.
  Body body = nullptr;
  // TaskAndPool commands.
  StagedBody staged = nullptr;
};

// The 28 commands the page may call.
std::span<const Command> table();

// The command of that exact name (letter case and blanks count), or none.
const Command* find(std::string_view name);

}  // namespace commands
