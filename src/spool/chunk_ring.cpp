#include "spool/chunk_ring.h"

#include <algorithm>

namespace spool::detail {

ChunkRing::ChunkRing(std::size_t stages)
    : memory_(static_cast<std::uint8_t*>(::operator new[](slots * chunk_size, std::align_val_t{io_alignment}))), taken_(stages, 0) {}

std::span<std::uint8_t> ChunkRing::buffer() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return submitted_ - *std::min_element(taken_.begin(), taken_.end()) < slots; });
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
      changed_.wait(lock, [&] { return submitted_ > next || closed_; });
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
