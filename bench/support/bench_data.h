#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "model/queue_item.h"

namespace bench {

// Writes `size` bytes of noise that no file system compresses or shares,
// synced to the device; false on any failure.
bool write_noise(const std::filesystem::path& path, std::uint64_t size);

// Moves what the store's write-ahead log holds into the database file and
// empties the log, as SQLite's checkpoints do over a long-used program's
// life; history written just before is otherwise read from the log.
bool checkpoint(const std::filesystem::path& store_directory);

// The `n`th item of a queue that has been used for a long time: a completed
// three-part upload of a return into a Client's folder.
model::QueueItem completed_item(int n, const std::string& account);

}  // namespace bench
