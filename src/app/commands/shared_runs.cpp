/*
 * Lets calls of one command share runs: `call` files the responder and starts a job if none is
 * under way, and `serve` answers batch after batch until none waits. `mutex_` guards the waiting
 * lists and `running`, and is released before a run or an answer.
 */
#include "app/commands/shared_runs.h"

#include <utility>

namespace commands {

void SharedRuns::call(std::string_view name, Responder respond, std::function<Reply()> run, const Start& start,
                      const Reply& refused) {
  std::string key(name);
  {
    std::lock_guard lock(mutex_);
    auto& command = commands_[key];
    command.waiting.push_back(std::move(respond));
    // The responder is already filed, so the job under way takes it into a later batch.
    if (command.running) return;
    command.running = true;
  }
  if (start([this, key, run = std::move(run)] { serve(key, run); })) return;
  std::vector<Responder> unserved;
  {
    std::lock_guard lock(mutex_);
    auto& command = commands_[key];
    // Calls may have joined since the lock was released; they are refused too, as no job will
    // serve them.
    unserved.swap(command.waiting);
    command.running = false;
  }
  for (auto& waiting : unserved) waiting(refused);
}

void SharedRuns::serve(const std::string& name, const std::function<Reply()>& run) {
  std::vector<Responder> calls;
  {
    std::lock_guard lock(mutex_);
    calls.swap(commands_.find(name)->second.waiting);
  }
  while (!calls.empty()) {
    // If A starts this run and B and C come during it, A gets this reply and one second run
    // answers both.
    const Reply reply = run();
    // Whether another run follows is settled before this one's calls are
    // answered: once the last is, the owner of this may go.
    std::vector<Responder> next;
    {
      std::lock_guard lock(mutex_);
      auto& command = commands_.find(name)->second;
      next.swap(command.waiting);
      // Cleared under the same lock that found the list empty, so a call coming later starts a new
      // job and none is left waiting.
      command.running = !next.empty();
    }
    for (auto& respond : calls) respond(reply);
    calls = std::move(next);
  }
}

}  // namespace commands
