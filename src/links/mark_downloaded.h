#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "model/result.h"

namespace links {

// The extended attribute that marks a file as downloaded, and its value for a
// download at `seconds` since the Unix epoch.
inline constexpr const char* download_mark = "com.apple.quarantine";
std::string download_mark_value(std::uint64_t seconds);

// Marks a file the program downloaded from the workspace. A file system that
// keeps no user attributes cannot carry the mark; that is not a failure.
model::Status mark_downloaded(const std::filesystem::path& path);

}  // namespace links
