#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/reply.h"

namespace commands {

// The runs of commands whose calls may share one answer (they read no
// arguments): calls that come while such a command runs wait for its next
// run, which starts when the one under way ends and answers all of them
// with its one reply. So a flood of calls costs one run at a time and one
// answer text, and every call is answered by a run that began after it
// came, never by an older one.
class SharedRuns {
 public:
  // Starts `job` on a thread of its own kind; false when no thread can run it.
  using Start = std::function<bool(std::function<void()> job)>;

  // Answers `respond` with the first run of the command `name` that starts
  // after now; `run` is one run of it. When no thread can run it, the calls
  // that waited for that run are answered `refused`.
  void call(std::string_view name, Responder respond, std::function<Reply()> run, const Start& start,
            const Reply& refused);

 private:
  struct Command {
    bool running = false;
    // The calls for the next run.
    std::vector<Responder> waiting;
  };

  // Runs the command while calls wait for it; each run takes the calls that
  // came before it began.
  void serve(const std::string& name, const std::function<Reply()>& run);

  std::mutex mutex_;
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace commands
