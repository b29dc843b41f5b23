/*
 * Lists a folder through one open directory stream, giving either bare names or accepted names
 * with their attributes. The stream's owner closes it on each way out.
 */
#include "watched/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "model/io_error.h"

namespace watched {
namespace {

using Folder = std::unique_ptr<DIR, int (*)(DIR*)>;

model::Result<Folder> open_folder(const std::filesystem::path& folder) {
  Folder dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return model::io_error("opendir", folder, errno);
  return dir;
}

// Hands each name but "." and ".." to `visit`, in the system's order.
void each_name(DIR* dir, const std::function<void(const char*)>& visit) {
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") visit(entry->d_name);
  }
}

}  // namespace

model::Result<std::vector<std::string>> entry_names(const std::filesystem::path& folder) {
  auto dir = open_folder(folder);
  if (!dir) return std::move(dir).error();
  std::vector<std::string> names;
  each_name(dir->get(), [&names](const char* name) { names.emplace_back(name); });
  return names;
}

model::Result<std::vector<Entry>> entries(const std::filesystem::path& folder,
                                          const std::function<bool(std::string_view)>& wanted) {
  auto dir = open_folder(folder);
  if (!dir) return std::move(dir).error();
  // The descriptor belongs to the stream: it is valid while `dir` lives and must not be closed on
  // its own.
  const int descriptor = ::dirfd(dir->get());
  std::vector<Entry> found;
  each_name(dir->get(), [&](const char* name) {
    // Filtering first spares refused names the system call below.
    if (!wanted(name)) return;
    Entry entry{name, std::nullopt};
    struct stat info {};
    // Looked up relative to the open folder, and a symbolic link is described itself, not its
    // target. An entry deleted since it was listed stays in the result without attributes.
    if (::fstatat(descriptor, name, &info, AT_SYMLINK_NOFOLLOW) == 0) entry.attributes = attributes_of(info);
    found.push_back(std::move(entry));
  });
  return found;
}

}  // namespace watched
