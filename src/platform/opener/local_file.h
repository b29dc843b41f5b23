#pragma once

#include <filesystem>
#include <string>

#include "model/result.h"

namespace platform::opener {

// The "file://" URI of an absolute local path, made from the path's bytes as
// they are (a name that is not UTF-8 included), every byte that may not stand
// in a URI percent-escaped. `Error::Io` for a relative path.
model::Result<std::string> file_uri(const std::filesystem::path& path);

// Opens a local file in the program the desktop chose for its type, through
// GIO's default handlers: no shell, no command line is ever built.
model::Status open_file(const std::filesystem::path& path);

}  // namespace platform::opener
