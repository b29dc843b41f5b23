#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace model {

// A local folder watched for new PDFs; kept in the account's Settings. The
// module `watched` starts and scans them.
struct WatchedFolder {
  std::filesystem::path path;
  std::uint64_t since = 0;
  // Names of the PDFs present when watching began; a folder without it is
  // judged by `since` alone.
  std::optional<std::set<std::string>> existing;

  bool operator==(const WatchedFolder&) const = default;
};

}  // namespace model
