#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace model {

// A file's modification time as nanoseconds since the Unix epoch, the form
// records compare and store; 0 when it lies before the epoch.
std::uint64_t modification_time(const struct stat& info);

}  // namespace model
