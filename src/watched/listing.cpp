#include "watched/listing.h"

#include <dirent.h>

#include <memory>

#include <cerrno>

#include "model/io_error.h"

namespace watched {

model::Result<std::vector<std::string>> entry_names(const std::filesystem::path& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return model::io_error("opendir", folder, errno);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

}  // namespace watched
