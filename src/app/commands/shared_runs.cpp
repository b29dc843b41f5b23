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
    if (command.running) return;
    command.running = true;
  }
  if (start([this, key, run = std::move(run)] { serve(key, run); })) return;
  std::vector<Responder> unserved;
  {
    std::lock_guard lock(mutex_);
    auto& command = commands_[key];
    unserved.swap(command.waiting);
    command.running = false;
  }
  for (auto& waiting : unserved) waiting(refused);
}

void SharedRuns::serve(const std::string& name, const std::function<Reply()>& run) {
  while (true) {
    std::vector<Responder> calls;
    {
      std::lock_guard lock(mutex_);
      auto& command = commands_.find(name)->second;
      if (command.waiting.empty()) {
        command.running = false;
        return;
      }
      calls.swap(command.waiting);
    }
    const Reply reply = run();
    for (auto& respond : calls) respond(reply);
  }
}

}  // namespace commands
