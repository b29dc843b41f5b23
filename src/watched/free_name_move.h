#pragma once

#include <filesystem>
#include <string>

#include "model/move_without_replacing.h"
#include "model/result.h"

namespace watched {

// Moves `from` into `folder` under `name`, or under "stem (n).ext" with n
// counting from 2 when a name is taken by anything (a folder or a dangling
// link included). Where the file system allows it the name is claimed by the
// move itself, never checked first, so a file that appears meanwhile is never
// overwritten. Returns the path the file now has; a failure is `Error::io`
// and nothing has moved.
model::Result<std::filesystem::path> move_to_free_name(const std::filesystem::path& from,
                                                       const std::filesystem::path& folder, const std::string& name,
                                                       const model::NameClaims& claims = model::system_claims);

// "stem (n).ext" for `name`; "stem (n)" when it has no extension.
std::string numbered_name(const std::string& name, unsigned long long counter);

}  // namespace watched
