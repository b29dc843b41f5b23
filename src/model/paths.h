#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace model {

// Compares local paths component by component: a doubled or trailing
// separator, or a "." inside the path, makes no difference; letter case
// does. A leading "/" or "." is a component of its own.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// A text equal for two paths exactly when `same_path` holds: a key for maps
// of paths.
std::string path_key(const std::filesystem::path& path);

// The one rule for paths the program keeps in its store and later acts on:
// whether `path` lies exactly `depth` levels below `root` once both are
// resolved (symbolic links followed as far as the path exists, "." and ".."
// applied). A folder reached through another spelling of the same place
// passes; a link that leads elsewhere does not.
bool lies_below(const std::filesystem::path& root, const std::filesystem::path& path, std::size_t depth);
// Whether `lies_below` can resolve `path` at all. When a folder resolves,
// `lies_below(folder, folder / name, 1)` holds for each entry `name` in it
// that is no symbolic link.
bool resolves(const std::filesystem::path& path);

}  // namespace model
