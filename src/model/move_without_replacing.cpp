/*
 * Moves a file to a name that must not be taken yet, trying an atomic rename, then a hard link,
 * then a check followed by a plain rename. An empty optional means the file system does not
 * support that way and sends control to the next; true, false or an error ends the search.
 */
#include "model/move_without_replacing.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "model/io_error.h"

namespace model {

Result<std::optional<bool>> rename_into_place(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The kernel checks for `to` and renames in one step, so no other process can create it in
  // between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return std::optional(true);
  if (errno == EEXIST) return std::optional(false);
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return std::optional<bool>();
  return io_error("renameat2", from, errno);
}

Result<std::optional<bool>> link_into_place(const std::filesystem::path& from, const std::filesystem::path& to) {
  // `link` itself fails when `to` exists, so no separate check is needed. Until `from` is
  // unlinked, the file has both names.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return std::optional(false);
    // File systems without hard links (FAT, some network mounts) say so thus.
    if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS) return std::optional<bool>();
    return io_error("link", from, errno);
  }
  if (::unlink(from.c_str()) != 0) {
    // Built before the second `unlink`, which may change errno.
    Error failure = io_error("unlink", from, errno);
    ::unlink(to.c_str());  // leave the file only where it was
    return failure;
  }
  return std::optional(true);
}

Result<bool> checked_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  struct stat info {};
  // `lstat` does not follow links, so even a dangling symbolic link counts as holding the name.
  if (::lstat(to.c_str(), &info) == 0) return false;
  if (errno != ENOENT) return io_error("lstat", to, errno);
  if (::rename(from.c_str(), to.c_str()) != 0) return io_error("rename", from, errno);
  return true;
}

Result<bool> move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                    const NameClaims& claims) {
  auto renamed = claims.rename_without_replacing(from, to);
  if (!renamed) return std::move(renamed).error();
  if (renamed->has_value()) return **renamed;
  auto linked = claims.link(from, to);
  if (!linked) return std::move(linked).error();
  if (linked->has_value()) return **linked;
  return claims.checked_rename(from, to);
}

}  // namespace model
