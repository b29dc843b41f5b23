#pragma once

#include <filesystem>
#include <string_view>

#include "model/result.h"

namespace links {

// The freedesktop common extended attribute that names where a downloaded
// file came from; file managers read it (in the user namespace) to show it.
inline constexpr const char* download_mark = "xdg.origin.url";

// Marks a file the program downloaded from the workspace at `origin` (the
// signed-in account's origin). The storage address the bytes came from is
// signed and short-lived, so it is never what the mark keeps. A file system
// that keeps no user attributes cannot carry the mark; that is not a failure.
model::Status mark_downloaded(const std::filesystem::path& path, std::string_view origin);

}  // namespace links
