#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace spool::detail {

// Starts putting the written start of a file on the device from a thread of
// its own, part by part, so that the one sync at the end finds little left to
// do. Starting that write-back blocks for as long as the device's queue is
// full; here it holds up neither the writes nor the digests behind them.
class WriteBehind {
 public:
  // Throws std::system_error when its thread cannot start.
  explicit WriteBehind(int fd);
  // Waits for the write-back started last, then stops.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The file's first `bytes` are written.
  void written(std::uint64_t bytes);

 private:
  void run();

  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t written_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace spool::detail
