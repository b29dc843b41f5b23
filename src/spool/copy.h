#pragma once

#include <chrono>
#include <filesystem>

#include "model/result.h"
#include "spool/files.h"
#include "spool/spool.h"

namespace spool::detail {

// Opens a file to be copied. Never waits: a special file swapped in for the
// regular one checked earlier must not stall the copy.
model::Result<Fd> open_source(const std::filesystem::path& path);
// Creates a file that must not exist yet, permission bits 0666 less the umask.
model::Result<Fd> create_target(const std::filesystem::path& path);

// Where a copy's time went: how long the reader waited for a free buffer,
// and each stage for data to work on.
struct StageWaits {
  std::chrono::nanoseconds reader{};
  std::chrono::nanoseconds whole_digest{};
  std::chrono::nanoseconds part_digests{};
  std::chrono::nanoseconds write{};
};

// The one-pass copy between two open files; the paths only name them in
// errors. Ends with a data sync of the target. Fills `waits` when given.
model::Result<Copied> copy_and_hash(const Fd& source, const std::filesystem::path& source_path, const Fd& target,
                                    const std::filesystem::path& target_path, StageWaits* waits = nullptr);

}  // namespace spool::detail
