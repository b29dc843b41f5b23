#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "model/result.h"

namespace watched {

// Moves `from` into `folder` under `name`, or under "stem (n).ext" with n
// counting from 2 when a name is taken by anything (a folder or a dangling
// link included). The name is claimed by the move itself, never checked
// first, so a file that appears meanwhile is never overwritten. Returns the
// path the file now has; a failure is `Error::io` and nothing has moved.
model::Result<std::filesystem::path> move_to_free_name(const std::filesystem::path& from,
                                                       const std::filesystem::path& folder, const std::string& name);

// The two ways to claim a name. Both answer false, moving nothing, when
// `to` exists. `rename_into_place` answers none when the file system refuses
// to rename without replacing; `link_into_place` is the fallback then.
model::Result<std::optional<bool>> rename_into_place(const std::filesystem::path& from,
                                                     const std::filesystem::path& to);
model::Result<bool> link_into_place(const std::filesystem::path& from, const std::filesystem::path& to);

// "stem (n).ext" for `name`; "stem (n)" when it has no extension.
std::string numbered_name(const std::string& name, unsigned long long counter);

}  // namespace watched
