#pragma once

#include <filesystem>
#include <optional>

#include "model/result.h"

namespace model {

// The ways to move a file to a name without replacing what holds it, tried
// in this order until one is supported. Each answers false, moving nothing,
// when `to` exists. The first two answer none when the file system refuses
// to work that way (NFS, 9p and many FUSE mounts refuse rename flags; FAT
// and some network mounts have no hard links); `checked_rename`, the last
// resort, looks before it renames, so a file that appears in between the two
// steps could still be replaced.
struct NameClaims {
  Result<std::optional<bool>> (*rename_without_replacing)(const std::filesystem::path& from,
                                                          const std::filesystem::path& to);
  Result<std::optional<bool>> (*link)(const std::filesystem::path& from, const std::filesystem::path& to);
  Result<bool> (*checked_rename)(const std::filesystem::path& from, const std::filesystem::path& to);
};

Result<std::optional<bool>> rename_into_place(const std::filesystem::path& from, const std::filesystem::path& to);
Result<std::optional<bool>> link_into_place(const std::filesystem::path& from, const std::filesystem::path& to);
Result<bool> checked_rename(const std::filesystem::path& from, const std::filesystem::path& to);

inline constexpr NameClaims system_claims{rename_into_place, link_into_place, checked_rename};

// Moves `from` to `to` by the first of `claims` the file system supports:
// true once moved, false when something already holds `to` (nothing moved).
// A failure is `Error::io` and nothing has moved.
Result<bool> move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                    const NameClaims& claims = system_claims);

}  // namespace model
