#include "watched/free_name_move.h"

#include <fcntl.h>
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

model::Result<bool> link_into_place(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    return model::io_error("link", from, errno);
  }
  if (::unlink(from.c_str()) != 0) {
    model::Error failure = model::io_error("unlink", from, errno);
    ::unlink(to.c_str());  // leave the file only where it was
    return failure;
  }
  return true;
}

model::Result<std::filesystem::path> move_to_free_name(const std::filesystem::path& from,
                                                       const std::filesystem::path& folder, const std::string& name) {
  bool renames_without_replacing = true;
  for (unsigned long long counter = 1;; ++counter) {
    const std::filesystem::path target = folder / (counter == 1 ? name : numbered_name(name, counter));
    if (renames_without_replacing) {
      auto renamed = rename_into_place(from, target);
      if (!renamed) return std::move(renamed).error();
      if (!renamed->has_value()) {
        renames_without_replacing = false;
      } else if (**renamed) {
        return target;
      } else {
        continue;
      }
    }
    auto linked = link_into_place(from, target);
    if (!linked) return std::move(linked).error();
    if (*linked) return target;
  }
}

}  // namespace watched
