#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"
#include "watched/attributes.h"

namespace watched {

// The names in `folder` (not its subfolders), in the order the system gives
// them, without "." and "..". A folder that cannot be opened is `Error::io`;
// an entry that cannot be read ends the listing with what was read so far.
model::Result<std::vector<std::string>> entry_names(const std::filesystem::path& folder);

// An entry of a folder with its attributes as `attributes(folder / name,
// Links::Keep)` reads them; none when they cannot be read.
struct Entry {
  std::string name;
  std::optional<Attributes> attributes;
};

// `entry_names` keeping the names that `wanted` accepts, each with its
// attributes, read through the open folder rather than by its whole path.
model::Result<std::vector<Entry>> entries(const std::filesystem::path& folder,
                                          const std::function<bool(std::string_view)>& wanted);

}  // namespace watched
