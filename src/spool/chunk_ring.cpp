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

std::span<std::uint8_t> ChunkRing::buffer() {
  std::unique_lock lock(mutex_);
  wait_counted(changed_, lock, filler_wait_,
               [this] { return submitted_ - *std::min_element(taken_.begin(), taken_.end()) < slots; });
  return {memory_.get() + (submitted_ % slots) * chunk_size, chunk_size};
}

void ChunkRing::submit(std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    sizes_[submitted_ % slots] = size;
    ++submitted_;
  }
  changed_.notify_all();
}

void ChunkRing::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void ChunkRing::run(std::size_t stage, const std::function<void(std::span<const std::uint8_t>)>& use) {
  for (std::uint64_t next = 0;; ++next) {
    std::span<const std::uint8_t> chunk;
    {
      std::unique_lock lock(mutex_);
      wait_counted(changed_, lock, stage_waits_[stage], [&] { return submitted_ > next || closed_; });
      if (submitted_ <= next) return;
      chunk = {memory_.get() + (next % slots) * chunk_size, sizes_[next % slots]};
    }
    use(chunk);
    {
      std::lock_guard lock(mutex_);
      taken_[stage] = next + 1;
    }
    changed_.notify_all();
  }
}

}  // namespace spool::detail
