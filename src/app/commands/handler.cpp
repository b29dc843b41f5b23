#include "app/commands/handler.h"

#include <memory>

namespace commands {
namespace {

// A job that no thread can run is answered at once, as one that ended
// abnormally: otherwise its call would wait for good.
void run_on_pool(Host& host, PoolJob job, Responder respond) {
  const char* abnormal = job.abnormal;
  if (!host.spawn_blocking([job = std::move(job), respond] { respond(run_job(job)); })) {
    respond(Reply::failure(abnormal));
  }
}

// Runs the first part of a TaskAndPool command, then its dialog on the lane
// for dialogs and its job on the pool.
void run_staged(const Command& command, Host& host, const nlohmann::json& args, Responder respond) {
  Staged staged = Reply::failure(unexpected_failure);
  try {
    Arguments arguments(command.name, args);
    staged = command.staged(host, arguments);
  } catch (...) {
    staged = Reply::failure(unexpected_failure);
  }
  if (auto* reply = std::get_if<Reply>(&staged)) {
    respond(std::move(*reply));
  } else if (auto* job = std::get_if<PoolJob>(&staged)) {
    run_on_pool(host, std::move(*job), std::move(respond));
  } else {
    auto dialog = std::get<DialogJob>(std::move(staged));
    const char* abnormal = dialog.abnormal;
    const bool started = host.spawn_dialog([&host, dialog = std::move(dialog), respond] {
      auto asked = run_dialog(dialog);
      if (auto* reply = std::get_if<Reply>(&asked)) {
        respond(std::move(*reply));
      } else {
        run_on_pool(host, std::get<PoolJob>(std::move(asked)), respond);
      }
    });
    if (!started) respond(Reply::failure(abnormal));
  }
}

}  // namespace

bool invoke(Host& host, std::string_view name, const nlohmann::json& args, Responder respond) {
  const Command* command = find(name);
  if (command == nullptr) return false;
  switch (command->runs) {
    case Runs::Inline:
      respond(run_body(*command, host, args));
      break;
    case Runs::Task: {
      // A call that finds no turn on the network lane in time fails as a
      // connection that cannot be made does: the user may retry it.
      const bool queued = host.spawn_network(
          [&host, command, args, respond] { respond(run_body(*command, host, args)); },
          [respond] { respond(Reply::error(model::Error::network("too many calls were waiting on the network"))); });
      if (!queued) respond(Reply::failure(unexpected_failure));
      break;
    }
    case Runs::Shared:
      host.shared_runs().call(
          command->name, std::move(respond), [&host, command, args] { return run_body(*command, host, args); },
          [&host](std::function<void()> job) { return host.spawn_blocking(std::move(job)); },
          Reply::failure(unexpected_failure));
      break;
    case Runs::TaskAndPool:
      host.spawn([&host, command, args, respond = std::move(respond)]() mutable {
        run_staged(*command, host, args, std::move(respond));
      });
      break;
  }
  return true;
}

Reply run_body(const Command& command, Host& host, const nlohmann::json& args) {
  try {
    Arguments arguments(command.name, args);
    return command.body(host, arguments);
  } catch (...) {
    return Reply::failure(unexpected_failure);
  }
}

Reply run_job(const PoolJob& job) {
  try {
    return job.work();
  } catch (...) {
    return Reply::failure(job.abnormal);
  }
}

std::variant<Reply, PoolJob> run_dialog(const DialogJob& job) {
  try {
    return job.ask();
  } catch (...) {
    return Reply::failure(job.abnormal);
  }
}

}  // namespace commands
