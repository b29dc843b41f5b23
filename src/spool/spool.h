#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "model/destination.h"
#include "model/queue_item.h"
#include "model/result.h"
#include "store/store.h"

// Every file that goes to the workspace is uploaded from a private copy in the
// spool, made and hashed in one pass over the user's file.
namespace spool {

// Whether a local file may be captured or edited, judged by its name alone.
bool supported(const std::filesystem::path& path);
// The content type sent with a file of this name.
std::string mime(const std::filesystem::path& path);

// The SHA-256 of a file's content in base64.
model::Result<std::string> checksum(const std::filesystem::path& path);

struct Copied {
  std::string checksum;
  // One digest per 5 MiB part; empty for a file of a single part.
  std::vector<std::string> part_checksums;
  std::uint64_t bytes = 0;
};

// Copies `source` to `target`, which must not exist yet, computing the
// digests on the way, and syncs the copy to the device.
model::Result<Copied> copy_and_hash(const std::filesystem::path& source, const std::filesystem::path& target);

// Copies one local file into the account's spool folder and returns its new
// queued item, without destination or version, for the caller to store. A
// failed capture leaves nothing in the spool.
model::Result<model::QueueItem> capture(const store::Store& store, const std::string& account,
                                        const std::filesystem::path& path);

// Where the copy of `item` lies now: the file its capture made (named by its
// id, in its account's folder of this spool) while that is there, else the
// path its row stored. The stored path is spelled as the data folder was
// reached at capture, and that spelling may name nothing at a later start (a
// link since removed, a home moved or restored); the stored field itself is
// never rewritten.
std::filesystem::path copy_of(const store::Store& store, const model::QueueItem& item);

// Removes the copies of completed and cancelled items, which no upload reads
// again: their deletion is left to run after the item ends, and a crash
// can come first. A copy without a row is left alone: its capture may be
// under way. Best effort; nothing is reported.
void remove_finished_copies(const store::Store& store);

// Captures every path in order for one destination and stores all their rows
// in one transaction; on any failure no row is written and every copy made is
// removed again.
model::Status capture_batch(const store::Store& store, const std::string& account,
                            std::span<const std::filesystem::path> paths, const model::Destination& destination);

// Removes the copies in the accounts' spool folders that no queue row of
// their account names, by its id or by a path to the same file (in whatever
// spelling of the data folder), finished copies or ".partial" ones: at the
// start of the program no capture is running, so these were left by one
// that was stopped (a kill, a power cut) before its rows were written. Only
// regular files named as a capture names its copies are touched (links are
// not followed), and an account whose rows cannot be read keeps every copy.
// Answers how many were removed.
std::size_t remove_abandoned(const store::Store& store);

}  // namespace spool
