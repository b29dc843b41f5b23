#pragma once

#include <filesystem>

namespace model {

// Compares local paths component by component: a doubled or trailing
// separator, or a "." inside the path, makes no difference; letter case
// does. A leading "/" or "." is a component of its own.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The one rule for paths the program keeps in its store and later acts on:
// whether `path` lies exactly `depth` levels below `root` once both are
// resolved (symbolic links followed as far as the path exists, "." and ".."
// applied). A folder reached through another spelling of the same place
// passes; a link that leads elsewhere does not.
bool lies_below(const std::filesystem::path& root, const std::filesystem::path& path, std::size_t depth);

}  // namespace model
