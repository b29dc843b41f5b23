#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::folders {

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; none
// without a home folder.
std::optional<std::filesystem::path> data_home();

// $XDG_RUNTIME_DIR when it is an absolute path to a folder that only this
// user can reach, else none.
std::optional<std::filesystem::path> runtime_home();

// Makes `path` a folder that only this user can reach: creates it (mode
// 0700) when missing; an existing one must be a real folder owned by this
// user and is narrowed to 0700. Gives the failure text when it cannot.
std::optional<std::string> make_private(const std::filesystem::path& path);

}  // namespace platform::folders
