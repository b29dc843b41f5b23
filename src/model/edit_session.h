/*
 * Describes a file opened for editing, with its state and its link to the queue.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "model/destination.h"

namespace model {

// The JSON names are listed by position in this order, so a new state needs its name at the same
// place there.
enum class EditState { Opening, Editing, Saving, Conflict, Failed };

// One workspace file opened for editing on this computer.
struct EditSession {
  std::string id;
  std::string account;
  std::string file_uuid;
  std::string file_name;
  std::filesystem::path local_path;
  std::uint32_t base_version = 0;
  std::string synced_checksum;
  EditState state = EditState::Opening;
  // Id of the queue item carrying the pending version; an item counts as this session's only while
  // it matches.
  std::optional<std::string> pending_item;
  std::optional<std::uint32_t> saved_version;
  std::optional<std::uint64_t> saved_at;
  bool closing = false;
  Destination copy_to;

  bool operator==(const EditSession&) const = default;
};

}  // namespace model
