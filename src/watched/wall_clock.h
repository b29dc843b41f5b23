#pragma once

#include <cstdint>
#include <functional>

namespace watched {

// Whole Unix seconds by the system clock; replaceable so that tests can
// tell one pass's `detected_at` from the next without waiting.
using WallClock = std::function<std::uint64_t()>;

// 0 when the system clock lies before the epoch.
std::uint64_t system_seconds();

}  // namespace watched
