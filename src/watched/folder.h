#pragma once

#include <filesystem>

#include "model/result.h"
#include "model/watched_folder.h"

namespace watched {

// The record lives with the Settings that hold it; this module gives it life.
using WatchedFolder = model::WatchedFolder;

// Begins watching `path` now, noting the PDFs already in it (by `pdf_name`)
// so that only those that arrive or change later are offered. A folder that
// cannot be listed is `Error::io`.
model::Result<WatchedFolder> start_watching(const std::filesystem::path& path);

}  // namespace watched
