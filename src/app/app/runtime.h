#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <asio/thread_pool.hpp>

#include "app/app/blocking_pool.h"

namespace app {

// The bounds of the runtime's lanes that grow and shrink.
struct Lanes {
  // Jobs of the pool for blocking work running at once.
  unsigned blocking;
  // Jobs of the lane for network work running at once.
  unsigned network;
  // How long a network job waits for its turn before it is answered late.
  std::chrono::steady_clock::duration network_wait = std::chrono::seconds(15);
};

// The asynchronous runtime: worker threads (one per processor) for the tasks
// that only post work and wait, and the timers; a separate pool for blocking
// work (store and file work), which grows as jobs arrive so that a blocked
// job never holds up a task or another job; a lane for work that waits on
// the network, which grows the same way, apart so that a slow workspace
// never holds up the store and file work; a lane for the dialogs waited on;
// and threads of their own for the long-lived loops whose work blocks or
// that must always answer. The pool and the network lane grow only as far
// as the process's descriptors allow (see descriptors.h); beyond that their
// jobs wait their turn.
class Runtime {
 public:
  // One worker per processor; the lanes that the descriptor limit in force
  // allows.
  Runtime();
  // `start_thread` starts the threads of the pools that grow and shrink
  // (the blocking work, the network work, the dialogs and the lane apart).
  Runtime(unsigned workers, Lanes lanes, BlockingPool::ThreadStarter start_thread = BlockingPool::start_detached);
  // Joins every pool after its queued work; tasks that never end keep it
  // waiting, which is why the program leaves without destroying it.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::thread_pool& workers() { return workers_; }

  // A task that never blocks: it may post work and wait on timers.
  void spawn(std::function<void()> task);
  // A job that may block for as long as it likes. False when no thread can
  // run it (`BlockingPool::post`): the job is dropped and the caller answers
  // for it.
  [[nodiscard]] bool spawn_blocking(std::function<void()> job);
  // A job that waits on the network (and may do store and file work
  // besides), on the lane for network work. Exactly one of `job` and `late`
  // runs: `late` when the job has not started within the lane's wait, in
  // place of the job. False as for `spawn_blocking`, and then neither runs.
  [[nodiscard]] bool spawn_network(std::function<void()> job, std::function<void()> late);
  // A job that waits on the user's answer to a dialog: its own threads, so
  // that a dialog never waits in line behind the network or the files.
  // False as for `spawn_blocking`.
  [[nodiscard]] bool spawn_dialog(std::function<void()> job);
  // A job that may block but must not queue behind the blocking pool's long
  // ones (a sign-in link expires while commands wait on the network): such
  // jobs take turns on one thread of their own. False as for
  // `spawn_blocking`.
  [[nodiscard]] bool spawn_apart(std::function<void()> job);
  // A new thread for one long-lived loop alone (the upload worker's passes,
  // the single-instance listener, the update checks), which no pool's load
  // can hold up.
  asio::thread_pool& own_thread();
  // Stops every pool and thread and waits for the work running there to
  // end; queued work is dropped.
  void stop();
  // Runs `task` on a worker once `delay` has passed.
  void after(std::chrono::steady_clock::duration delay, std::function<void()> task);

 private:
  asio::thread_pool workers_;
  BlockingPool blocking_;
  BlockingPool network_;
  const std::chrono::steady_clock::duration network_wait_;
  BlockingPool dialogs_;
  std::mutex own_mutex_;
  std::vector<std::unique_ptr<asio::thread_pool>> own_;
  BlockingPool apart_;
};

}  // namespace app
