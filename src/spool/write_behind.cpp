/*
 * A worker thread sleeps until the reported length passes what it has started, then starts
 * write-back of just that range.
 */
#include "spool/write_behind.h"

#include <fcntl.h>

namespace spool::detail {

// The thread is the last member declared, so the mutex and flags it uses exist before it runs.
WriteBehind::WriteBehind(int fd) : fd_(fd), thread_([this] { run(); }) {}

WriteBehind::~WriteBehind() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

void WriteBehind::written(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    written_ = bytes;
  }
  changed_.notify_one();
}

void WriteBehind::run() {
  std::uint64_t started = 0;
  for (;;) {
    std::uint64_t end = 0;
    {
      std::unique_lock lock(mutex_);
      // Reports made during a write-back merge: with 5 started, 10 and then 15 give one range from
      // 5 to 15.
      changed_.wait(lock, [&] { return stopping_ || written_ > started; });
      if (stopping_) return;
      end = written_;
    }
    // Its errors surface in the sync at the end.
    ::sync_file_range(fd_, static_cast<off_t>(started), static_cast<off_t>(end - started), SYNC_FILE_RANGE_WRITE);
    started = end;
  }
}

}  // namespace spool::detail
