#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "model/result.h"

namespace watched {

// The ways to claim a name, tried in this order until one is supported. Each
// answers false, moving nothing, when `to` exists. The first two answer none
// when the file system refuses to work that way; `checked_rename`, the last
// resort, looks before it renames, so a file that appears in between the two
// steps could still be replaced.
struct NameClaims {
  model::Result<std::optional<bool>> (*rename_without_replacing)(const std::filesystem::path& from,
                                                                 const std::filesystem::path& to);
  model::Result<std::optional<bool>> (*link)(const std::filesystem::path& from, const std::filesystem::path& to);
  model::Result<bool> (*checked_rename)(const std::filesystem::path& from, const std::filesystem::path& to);
};

model::Result<std::optional<bool>> rename_into_place(const std::filesystem::path& from,
                                                     const std::filesystem::path& to);
model::Result<std::optional<bool>> link_into_place(const std::filesystem::path& from,
                                                   const std::filesystem::path& to);
model::Result<bool> checked_rename(const std::filesystem::path& from, const std::filesystem::path& to);

inline constexpr NameClaims system_claims{rename_into_place, link_into_place, checked_rename};

// Moves `from` into `folder` under `name`, or under "stem (n).ext" with n
// counting from 2 when a name is taken by anything (a folder or a dangling
// link included). Where the file system allows it the name is claimed by the
// move itself, never checked first, so a file that appears meanwhile is never
// overwritten. Returns the path the file now has; a failure is `Error::io`
// and nothing has moved.
model::Result<std::filesystem::path> move_to_free_name(const std::filesystem::path& from,
                                                       const std::filesystem::path& folder, const std::string& name,
                                                       const NameClaims& claims = system_claims);

// "stem (n).ext" for `name`; "stem (n)" when it has no extension.
std::string numbered_name(const std::string& name, unsigned long long counter);

}  // namespace watched
