#include "editing/file_state.h"

#include <sys/stat.h>

namespace editing {

std::optional<FileState> file_state(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  std::uint64_t modified = 0;
  if (info.st_mtim.tv_sec >= 0) {
    modified = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000u +
               static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  }
  return FileState{static_cast<std::uint64_t>(info.st_size), modified};
}

}  // namespace editing
