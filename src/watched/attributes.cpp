/*
 * Reads size, modification time and kind with a single stat call; a failure of any cause becomes
 * nullopt.
 */
#include "watched/attributes.h"

#include <sys/stat.h>

#include "model/file_time.h"

namespace watched {

std::optional<Attributes> attributes(const std::filesystem::path& path, Links links) {
  struct stat info {};
  // Keep describes a symbolic link itself, so `regular` is false for it.
  const int rc = links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (rc != 0) return std::nullopt;
  return attributes_of(info);
}

Attributes attributes_of(const struct stat& info) {
  return Attributes{static_cast<std::uint64_t>(info.st_size), model::modification_time(info), S_ISREG(info.st_mode)};
}

}  // namespace watched
