#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "spool/names.h"
#include "spool/spool.h"
#include "store/held_connection.h"

namespace spool {
namespace {

// A name that a capture gives its copy: the new item's id, lower case and
// hyphenated, with ".partial" while the copy is written.
bool is_capture_name(std::string_view name) {
  if (name.ends_with(".partial")) name.remove_suffix(std::string_view(".partial").size());
  return detail::is_item_id(name);
}

struct Copy {
  std::filesystem::path path;
  dev_t device;
  ino_t inode;
};

// The regular files of `folder` named as a capture names its copies; links
// are not followed.
std::vector<Copy> capture_copies(const std::filesystem::path& folder) {
  std::vector<Copy> copies;
  std::error_code unreadable;
  for (std::filesystem::directory_iterator it(folder, unreadable), end; !unreadable && it != end;
       it.increment(unreadable)) {
    struct stat status {};
    if (is_capture_name(it->path().filename().native()) && ::lstat(it->path().c_str(), &status) == 0 &&
        S_ISREG(status.st_mode)) {
      copies.push_back({it->path(), status.st_dev, status.st_ino});
    }
  }
  return copies;
}

// Takes out of `copies` those that the stored `spool` path names: by the
// copy's own name, in whatever spelling of its folder (the data folder
// reached through a link one time and not the next), or as the very same
// file. A path whose name a capture gives names the copy of that name; only
// a path of another name may reach a copy through a link, so only such a
// path is looked up on disk.
void drop_named_by(std::string_view spool, std::unordered_map<std::string, Copy>& copies) {
  const std::filesystem::path named(spool);
  const std::string name = named.filename().string();
  copies.erase(name);
  struct stat status {};
  if (copies.empty() || is_capture_name(name) || ::stat(named.c_str(), &status) != 0) return;
  std::erase_if(copies, [&status](const auto& entry) {
    return entry.second.device == status.st_dev && entry.second.inode == status.st_ino;
  });
}

// The copies that no row of `account` names; none when the rows cannot be
// read, and any copy might be named.
std::vector<Copy> unnamed(const store::Store& store, const std::string& account, std::vector<Copy> copies) {
  // Nearly every copy is named by its row's id, found in the index of ids
  // whatever the length of the history.
  std::unordered_map<std::string, Copy> left;
  std::vector<std::string> names;
  for (auto& copy : copies) {
    names.push_back(copy.path.filename().string());
    left.emplace(names.back(), std::move(copy));
  }
  auto named = store.ids_among(account, names);
  if (!named) return {};
  for (const auto& id : *named) left.erase(id);
  if (left.empty()) return {};
  // Only a copy without a row of its id (a capture cut short, or one that a
  // row names otherwise) needs the rows' paths.
  auto walked = store.list_spools(account, [&left](std::string_view spool) -> model::Status {
    if (!left.empty()) drop_named_by(spool, left);
    return {};
  });
  if (!walked) return {};
  std::vector<Copy> orphans;
  for (auto& entry : left) orphans.push_back(std::move(entry.second));
  return orphans;
}

}  // namespace

std::size_t remove_abandoned(const store::Store& store) {
  // One connection for every account's lookups.
  const store::HeldConnection one_connection(store);
  std::size_t removed = 0;
  std::error_code unreadable;
  for (std::filesystem::directory_iterator it(store.spool_directory(), unreadable), end; !unreadable && it != end;
       it.increment(unreadable)) {
    std::error_code not_a_folder;
    if (it->symlink_status(not_a_folder).type() != std::filesystem::file_type::directory) continue;
    auto copies = capture_copies(it->path());
    if (copies.empty()) continue;
    for (const auto& copy : unnamed(store, it->path().filename().string(), std::move(copies))) {
      if (::unlink(copy.path.c_str()) == 0) ++removed;
    }
  }
  return removed;
}

}  // namespace spool
