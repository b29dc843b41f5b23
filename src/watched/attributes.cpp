#include "watched/attributes.h"

#include <sys/stat.h>

#include <limits>

namespace watched {

namespace {

// Read from st_mtim directly: the clock of std::filesystem::last_write_time
// has another epoch.
std::uint64_t modification_time(const struct stat& info) {
  if (info.st_mtim.tv_sec < 0 || info.st_mtim.tv_nsec < 0) return 0;
  const auto seconds = static_cast<unsigned __int128>(info.st_mtim.tv_sec);
  const auto nanos = seconds * 1'000'000'000u + static_cast<unsigned __int128>(info.st_mtim.tv_nsec);
  constexpr auto widest = std::numeric_limits<std::uint64_t>::max();
  return nanos > widest ? widest : static_cast<std::uint64_t>(nanos);
}

}  // namespace

std::optional<Attributes> attributes(const std::filesystem::path& path, Links links) {
  struct stat info {};
  const int rc = links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (rc != 0) return std::nullopt;
  return Attributes{static_cast<std::uint64_t>(info.st_size), modification_time(info), S_ISREG(info.st_mode)};
}

}  // namespace watched
