#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "model/result.h"

namespace watched {

// The names in `folder` (not its subfolders), in the order the system gives
// them, without "." and "..". A folder that cannot be opened is `Error::io`;
// an entry that cannot be read ends the listing with what was read so far.
model::Result<std::vector<std::string>> entry_names(const std::filesystem::path& folder);

}  // namespace watched
