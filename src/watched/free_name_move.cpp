#include "watched/free_name_move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "model/io_error.h"
#include "watched/pdf_name.h"

namespace watched {

std::string numbered_name(const std::string& name, unsigned long long counter) {
  const NameParts parts = split_name(name);
  std::string numbered = parts.stem + " (" + std::to_string(counter) + ")";
  if (!parts.extension.empty()) numbered += "." + parts.extension;
  return numbered;
}

model::Result<std::optional<bool>> rename_into_place(const std::filesystem::path& from,
                                                     const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return std::optional(true);
  if (errno == EEXIST) return std::optional(false);
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return std::optional<bool>();
  return model::io_error("renameat2", from, errno);
}

model::Result<std::optional<bool>> link_into_place(const std::filesystem::path& from,
                                                   const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return std::optional(false);
    // File systems without hard links (FAT, some network mounts) say so thus.
    if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS) return std::optional<bool>();
    return model::io_error("link", from, errno);
  }
  if (::unlink(from.c_str()) != 0) {
    model::Error failure = model::io_error("unlink", from, errno);
    ::unlink(to.c_str());  // leave the file only where it was
    return failure;
  }
  return std::optional(true);
}

model::Result<bool> checked_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return false;
  if (errno != ENOENT) return model::io_error("lstat", to, errno);
  if (::rename(from.c_str(), to.c_str()) != 0) return model::io_error("rename", from, errno);
  return true;
}

model::Result<std::filesystem::path> move_to_free_name(const std::filesystem::path& from,
                                                       const std::filesystem::path& folder, const std::string& name,
                                                       const NameClaims& claims) {
  enum class Way { Rename, Link, Checked };
  Way way = Way::Rename;
  for (unsigned long long counter = 1;; ++counter) {
    const std::filesystem::path target = folder / (counter == 1 ? name : numbered_name(name, counter));
    if (way == Way::Rename) {
      auto renamed = claims.rename_without_replacing(from, target);
      if (!renamed) return std::move(renamed).error();
      if (renamed->has_value()) {
        if (**renamed) return target;
        continue;
      }
      way = Way::Link;
    }
    if (way == Way::Link) {
      auto linked = claims.link(from, target);
      if (!linked) return std::move(linked).error();
      if (linked->has_value()) {
        if (**linked) return target;
        continue;
      }
      way = Way::Checked;
    }
    auto renamed = claims.checked_rename(from, target);
    if (!renamed) return std::move(renamed).error();
    if (*renamed) return target;
  }
}

}  // namespace watched
