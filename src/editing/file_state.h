#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace editing {

// What the change watch compares from pass to pass.
struct FileState {
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // nanoseconds since the Unix epoch; 0 before it

  bool operator==(const FileState&) const = default;
};

// None when the file's metadata cannot be read (it is gone or unreachable).
std::optional<FileState> file_state(const std::filesystem::path& path);

}  // namespace editing
