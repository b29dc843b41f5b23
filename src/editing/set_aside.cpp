#include "editing/set_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editing/local_copy.h"

namespace editing {

model::Result<std::optional<SetAside>> SetAside::copy_at(const std::filesystem::path& store_directory,
                                                         const std::filesystem::path& copy) {
  if (!trusted_copy(store_directory, copy)) return std::optional<SetAside>();
  const auto folder = folder_for(copy);
  auto aside = folder / copy.filename();
  // A copy left aside by an attempt cut short (a crash before its row was
  // deleted) is still the session's copy, perhaps the only place of its
  // changes: it comes back before anything else is done with it.
  put_back(SetAside{copy, aside});

  struct stat status {};
  if (::lstat(copy.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return std::optional<SetAside>();
  // Where a copy was saved anew after one was set aside, the rename replaces
  // the older one.
  ::mkdir(folder.c_str(), 0700);
  if (::rename(copy.c_str(), aside.c_str()) != 0) {
    ::rmdir(folder.c_str());
    return model::Error::invalid("Close the file in its app first, then try again");
  }
  return std::optional<SetAside>(SetAside{copy, std::move(aside)});
}

std::filesystem::path SetAside::folder_for(const std::filesystem::path& copy) {
  auto folder = copy.parent_path();
  return folder / (folder.filename().string() + ".removing");
}

void SetAside::put_back(SetAside set_aside) {
  // An editor may have saved the copy anew meanwhile: that save is the later work.
  ::renameat2(AT_FDCWD, set_aside.aside.c_str(), AT_FDCWD, set_aside.copy.c_str(), RENAME_NOREPLACE);
  ::rmdir(set_aside.aside.parent_path().c_str());
}

void SetAside::discard() const {
  ::unlink(aside.c_str());
  ::rmdir(aside.parent_path().c_str());
}

}  // namespace editing
