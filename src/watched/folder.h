#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "model/result.h"

namespace watched {

// A local folder watched for new PDFs; kept in the account's Settings.
struct WatchedFolder {
  std::filesystem::path path;
  std::uint64_t since = 0;
  // Names (as `pdf_name` gives them) of the PDFs present when watching began;
  // a folder without it is judged by `since` alone.
  std::optional<std::set<std::string>> existing;

  // Begins watching `path` now, noting the PDFs already in it so that only
  // those that arrive or change later are offered. A folder that cannot be
  // listed is `Error::io`.
  static model::Result<WatchedFolder> start(const std::filesystem::path& path);

  bool operator==(const WatchedFolder&) const = default;
};

}  // namespace watched
