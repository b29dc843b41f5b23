#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <span>
#include <vector>

namespace spool::detail {

// Large enough that handing a chunk between threads costs nothing next to
// hashing or writing it; the ring holds a few of them.
inline constexpr std::size_t chunk_size = std::size_t{1} << 20;

// A fixed ring of buffers that one thread fills in order while each of
// several stages, on a thread of its own, takes every chunk in that order.
// A buffer is filled again only once every stage is done with it, so the
// fastest stage runs at most a ring ahead of the slowest.
class ChunkRing {
 public:
  explicit ChunkRing(std::size_t stages);

  // The next buffer to fill, chunk_size bytes long; when the stages still
  // need every buffer, waits until they are done with half of them.
  std::span<std::uint8_t> buffer();
  // Hands on the first `size` bytes of the buffer last returned.
  void submit(std::size_t size);
  // No more chunks: each stage returns from `run` after the ones handed on.
  void close();

  // Gives `stage` every chunk in order until the ring is closed.
  void run(std::size_t stage, const std::function<void(std::span<const std::uint8_t>)>& use);

  // How long the filler waited for a free buffer, and each stage for a
  // chunk: where a copy's time goes. Read once the stages have returned.
  std::chrono::nanoseconds filler_wait() const { return filler_wait_; }
  std::chrono::nanoseconds stage_wait(std::size_t stage) const { return stage_waits_[stage]; }

 private:
  static constexpr std::size_t slots = 8;

  // Buffers that every stage is done with; under the mutex.
  std::size_t free_slots() const;

  std::unique_ptr<std::uint8_t[]> memory_;
  std::size_t sizes_[slots]{};
  std::mutex mutex_;
  // The filler waits on `space_` for free buffers, the stages on `data_`
  // for chunks: no stage is woken by another's progress.
  std::condition_variable space_;
  std::condition_variable data_;
  bool filler_waiting_ = false;
  std::uint64_t submitted_ = 0;
  std::vector<std::uint64_t> taken_;
  bool closed_ = false;
  std::chrono::nanoseconds filler_wait_{};
  std::vector<std::chrono::nanoseconds> stage_waits_;
};

}  // namespace spool::detail
