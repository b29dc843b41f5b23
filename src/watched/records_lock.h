#pragma once

#include <mutex>

namespace watched::detail {

// Held by every read-change-write of a stored watched record (filing,
// dismissing, the folder scan's writes, the outcomes of an upload), so that
// two of them never act on the same record at once: a PDF is queued once,
// and a record moved on by one is never written back by another. Not held
// while a PDF is copied into the spool.
[[nodiscard]] std::unique_lock<std::mutex> lock_records();

}  // namespace watched::detail
