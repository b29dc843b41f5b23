#pragma once

#include <filesystem>
#include <optional>

namespace platform::documents {

// The user's Documents folder, or none when there is no home folder.
std::optional<std::filesystem::path> folder();

// The choice behind `folder`: the desktop's own Documents folder when it
// names one other than the home folder, else "Documents" in the home folder.
std::optional<std::filesystem::path> choose(const std::optional<std::filesystem::path>& configured,
                                            const std::optional<std::filesystem::path>& home);

}  // namespace platform::documents
