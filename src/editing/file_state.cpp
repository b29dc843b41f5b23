/*
 * Reads a file's metadata with `stat`, which follows symbolic links: for a linked copy the size,
 * time and identity are those of the target.
 */
#include "editing/file_state.h"

#include <sys/stat.h>

#include "model/file_time.h"

namespace editing {

std::optional<FileState> file_state(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileState{static_cast<std::uint64_t>(info.st_size), model::modification_time(info),
                   static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace editing
