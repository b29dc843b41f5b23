#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace editing {

// A copy as it was looked at: what the change watch compares from pass to
// pass, and what an end that decided from a look checks again before it
// deletes the copy.
struct FileState {
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // nanoseconds since the Unix epoch; 0 before it
  // Which file it is: an editor's save renamed over the copy is another
  // file, whatever its size and time.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const FileState&) const = default;
};

// None when the file's metadata cannot be read (it is gone or unreachable).
std::optional<FileState> file_state(const std::filesystem::path& path);

}  // namespace editing
