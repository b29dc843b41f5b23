#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "app/updates/manifest.h"

namespace updates {

// A downloaded update whose signature was verified, waiting for install.
struct Ready {
  Release update;
  std::vector<std::uint8_t> bytes;
};

// The one place a waiting update is kept, behind its own mutex. A holder
// that leaves by an exception may have left the slot half changed, so from
// then on the slot counts as poisoned and is never handed out again.
class ReadySlot {
 public:
  class Locked {
   public:
    Locked(Locked&& other) noexcept = default;
    Locked& operator=(Locked&&) = delete;
    ~Locked();

    std::optional<Ready>& operator*() { return slot_->ready_; }
    std::optional<Ready>* operator->() { return &slot_->ready_; }

   private:
    friend class ReadySlot;
    explicit Locked(ReadySlot& slot);

    ReadySlot* slot_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_lock_;
  };

  ReadySlot() = default;
  ReadySlot(const ReadySlot&) = delete;
  ReadySlot& operator=(const ReadySlot&) = delete;

  // Holds the lock until the result goes; none when the slot is poisoned.
  std::optional<Locked> lock();

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  std::optional<Ready> ready_;
};

}  // namespace updates
