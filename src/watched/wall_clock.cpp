/*
 * Reads the system clock as whole Unix seconds.
 */
#include "watched/wall_clock.h"

#include <chrono>

namespace watched {

std::uint64_t system_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // Cast to unsigned, a negative count would become a huge time.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace watched
