#include "store/background_checkpoints.h"

#include <optional>

#include "store/connection.h"

namespace store {

BackgroundCheckpoints::BackgroundCheckpoints(std::filesystem::path directory)
    : directory_(std::move(directory)), thread_([this] { run(); }) {}

BackgroundCheckpoints::~BackgroundCheckpoints() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

void BackgroundCheckpoints::request() {
  {
    std::lock_guard lock(mutex_);
    requested_ = true;
  }
  changed_.notify_one();
}

void BackgroundCheckpoints::run() {
  std::optional<Connection> db;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return requested_ || stopping_; });
      if (stopping_) return;
      requested_ = false;
    }
    if (!db) {
      auto opened = Connection::open(directory_);
      if (!opened) continue;  // the next long log asks again
      db.emplace(std::move(opened).value());
    }
    // A copy that cannot finish now (a reader still needs the log) is done by
    // a later one.
    (void)db->checkpoint();
  }
}

}  // namespace store
