#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "model/result.h"
#include "watched/folder.h"

namespace watched {

// A folder offered for watching.
struct Suggestion {
  std::filesystem::path path;
  std::string label;

  bool operator==(const Suggestion&) const = default;
};

// "Corvanta Print" inside `documents`, unless it is watched already. Touches
// no file: the folder need not exist.
std::vector<Suggestion> suggestions(const std::filesystem::path& documents, const std::vector<WatchedFolder>& watched);

// The reply of the command that lists suggestions: a compact JSON array of
// {"path", "label"} objects. A path that is not valid UTF-8 is `Error::json`.
model::Result<std::string> suggestions_json(const std::vector<Suggestion>& suggestions);

}  // namespace watched
