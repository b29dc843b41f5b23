#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace store {

// Copies the store's log into its database on a thread of its own, through
// a connection of its own, each time it is asked to; asks that come while a
// copy runs make one more copy after it.
class BackgroundCheckpoints {
 public:
  // Throws std::system_error when its thread cannot start.
  explicit BackgroundCheckpoints(std::filesystem::path directory);
  // Waits for the copy under way, if any; one asked for and not begun is
  // dropped, and the next long log asks again.
  ~BackgroundCheckpoints();
  BackgroundCheckpoints(const BackgroundCheckpoints&) = delete;
  BackgroundCheckpoints& operator=(const BackgroundCheckpoints&) = delete;

  void request();

 private:
  void run();

  const std::filesystem::path directory_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool requested_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace store
