#include "spool/chunk_ring.h"

#include <algorithm>

namespace spool::detail {

namespace {

using Clock = std::chrono::steady_clock;

// Waits on `changed` until `ready`, adding the time it took to `waited`; the
// clock is read only when there is something to wait for.
template <typename Ready>
void wait_counted(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, std::chrono::nanoseconds& waited,
                  Ready ready) {
  if (ready()) return;
  const auto started = Clock::now();
  changed.wait(lock, ready);
  waited += Clock::now() - started;
}

}  // namespace

ChunkRing::ChunkRing(std::size_t stages)
    : memory_(std::make_unique_for_overwrite<std::uint8_t[]>(slots * chunk_size)),
      taken_(stages, 0),
      stage_waits_(stages) {}

std::size_t ChunkRing::free_slots() const {
  return slots - static_cast<std::size_t>(submitted_ - *std::min_element(taken_.begin(), taken_.end()));
}

std::span<std::uint8_t> ChunkRing::buffer() {
  std::unique_lock lock(mutex_);
  if (free_slots() == 0) {
    // Waking once half the ring is free, not for each buffer freed, costs the
    // stages nothing (they still hold the other half) and saves the filler
    // and them most of the switches between threads.
    filler_waiting_ = true;
    wait_counted(space_, lock, filler_wait_, [this] { return free_slots() >= slots / 2; });
    filler_waiting_ = false;
  }
  return {memory_.get() + (submitted_ % slots) * chunk_size, chunk_size};
}

void ChunkRing::submit(std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    sizes_[submitted_ % slots] = size;
    ++submitted_;
  }
  data_.notify_all();
}

void ChunkRing::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  data_.notify_all();
}

void ChunkRing::run(std::size_t stage, const std::function<void(std::span<const std::uint8_t>)>& use) {
  for (std::uint64_t next = 0;; ++next) {
    std::span<const std::uint8_t> chunk;
    {
      std::unique_lock lock(mutex_);
      wait_counted(data_, lock, stage_waits_[stage], [&] { return submitted_ > next || closed_; });
      if (submitted_ <= next) return;
      chunk = {memory_.get() + (next % slots) * chunk_size, sizes_[next % slots]};
    }
    use(chunk);
    bool wake_filler = false;
    {
      std::lock_guard lock(mutex_);
      taken_[stage] = next + 1;
      wake_filler = filler_waiting_ && free_slots() >= slots / 2;
    }
    if (wake_filler) space_.notify_one();
  }
}

}  // namespace spool::detail
