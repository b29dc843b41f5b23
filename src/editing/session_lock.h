#pragma once

#include <mutex>

namespace editing::detail {

// Held by every change of a stored session, from its read to its write, so
// that the worker's outcome of an upload and the user's finish or discard of
// the same edit never interleave: a session the user removed stays removed.
// Not held while a probe runs or while the change watch computes a checksum.
[[nodiscard]] std::unique_lock<std::mutex> lock_sessions();

}  // namespace editing::detail
