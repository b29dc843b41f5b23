#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace model {

enum class WatchedState { ToFile, Filing, Filed, Dismissed };

// One PDF found in a watched folder.
struct WatchedFile {
  std::string id;
  std::string account;
  std::filesystem::path path;
  std::string file_name;
  std::uint64_t file_size = 0;
  std::uint64_t modified = 0;  // nanoseconds since the Unix epoch
  std::uint64_t detected_at = 0;
  WatchedState state = WatchedState::ToFile;
  std::optional<std::string> queue_item;

  bool operator==(const WatchedFile&) const = default;
};

}  // namespace model
