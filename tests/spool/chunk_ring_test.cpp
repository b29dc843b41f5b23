#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "spool/chunk_ring.h"

namespace {

using spool::detail::ChunkRing;

// Each stage must see every chunk, in order and whole, however far the
// others and the filler run ahead of it: a buffer filled again too early
// shows as a chunk with the wrong number or size.
TEST(ChunkRing, EveryStageTakesEveryChunkInOrderAtItsOwnPace) {
  constexpr int chunks = 300;
  constexpr std::size_t stages = 3;
  ChunkRing ring(stages);
  std::vector<std::vector<std::uint32_t>> seen(stages);
  std::vector<std::thread> threads;
  for (std::size_t stage = 0; stage < stages; ++stage) {
    threads.emplace_back([&, stage] {
      ring.run(stage, [&](std::span<const std::uint8_t> chunk) {
        // Stages of different paces: the first lags far behind the others.
        for (std::size_t spin = 0; spin < (stages - stage) * 200; ++spin) std::this_thread::yield();
        std::uint32_t number = 0;
        for (std::size_t i = 0; i < 4; ++i) number |= static_cast<std::uint32_t>(chunk[i]) << (8 * i);
        const bool whole = chunk.size() == 4 + number % 1000 &&
                           std::all_of(chunk.begin() + 4, chunk.end(), [&](std::uint8_t b) { return b == (number & 0xFF); });
        seen[stage].push_back(whole ? number : ~0u);
      });
    });
  }
  for (std::uint32_t number = 0; number < chunks; ++number) {
    auto buffer = ring.buffer();
    ASSERT_EQ(buffer.size(), spool::detail::chunk_size);
    for (std::size_t i = 0; i < 4; ++i) buffer[i] = static_cast<std::uint8_t>(number >> (8 * i));
    const std::size_t size = 4 + number % 1000;
    std::fill(buffer.begin() + 4, buffer.begin() + static_cast<std::ptrdiff_t>(size), static_cast<std::uint8_t>(number));
    ring.submit(size);
  }
  ring.close();
  for (auto& thread : threads) thread.join();

  std::vector<std::uint32_t> expected(chunks);
  for (std::uint32_t number = 0; number < chunks; ++number) expected[number] = number;
  for (std::size_t stage = 0; stage < stages; ++stage) EXPECT_EQ(seen[stage], expected) << "stage " << stage;
}

}  // namespace
