#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "model/queue_item.h"

namespace bench {

// Writes `size` bytes of noise that no file system compresses or shares,
// synced to the device; false on any failure.
bool write_noise(const std::filesystem::path& path, std::uint64_t size);

// The `n`th item of a queue that has been used for a long time: a completed
// three-part upload of a return into a Client's folder.
model::QueueItem completed_item(int n, const std::string& account);

}  // namespace bench
