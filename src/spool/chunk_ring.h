#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <vector>

namespace spool::detail {

// Large enough that handing a chunk between threads costs nothing next to
// hashing or writing it; the ring holds a few of them.
inline constexpr std::size_t chunk_size = std::size_t{1} << 20;
// Buffers start on this boundary so they can be written without the page
// cache (direct I/O wants the memory, the length and the file offset aligned
// to the device's block size, which is at most a page).
inline constexpr std::size_t io_alignment = 4096;

// A fixed ring of buffers that one thread fills in order while each of
// several stages, on a thread of its own, takes every chunk in that order.
// A buffer is filled again only once every stage is done with it, so the
// fastest stage runs at most a ring ahead of the slowest.
class ChunkRing {
 public:
  explicit ChunkRing(std::size_t stages);

  // The next buffer to fill, chunk_size bytes long; waits while the stages
  // still need every buffer.
  std::span<std::uint8_t> buffer();
  // Hands on the first `size` bytes of the buffer last returned.
  void submit(std::size_t size);
  // No more chunks: each stage returns from `run` after the ones handed on.
  void close();

  // Gives `stage` every chunk in order until the ring is closed.
  void run(std::size_t stage, const std::function<void(std::span<const std::uint8_t>)>& use);

 private:
  static constexpr std::size_t slots = 8;

  struct AlignedDelete {
    void operator()(std::uint8_t* memory) const { ::operator delete[](memory, std::align_val_t{io_alignment}); }
  };

  std::unique_ptr<std::uint8_t[], AlignedDelete> memory_;
  std::size_t sizes_[slots]{};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t submitted_ = 0;
  std::vector<std::uint64_t> taken_;
  bool closed_ = false;
};

}  // namespace spool::detail
