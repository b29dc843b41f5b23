#include "model/file_time.h"

#include <limits>

namespace model {

// Read from st_mtim directly: the clock of std::filesystem::last_write_time
// has another epoch.
std::uint64_t modification_time(const struct stat& info) {
  if (info.st_mtim.tv_sec < 0 || info.st_mtim.tv_nsec < 0) return 0;
  const auto seconds = static_cast<unsigned __int128>(info.st_mtim.tv_sec);
  const auto nanos = seconds * 1'000'000'000u + static_cast<unsigned __int128>(info.st_mtim.tv_nsec);
  constexpr auto widest = std::numeric_limits<std::uint64_t>::max();
  return nanos > widest ? widest : static_cast<std::uint64_t>(nanos);
}

}  // namespace model
