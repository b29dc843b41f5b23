#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>

#include "model/paths.h"
#include "model/uuid.h"
#include "spool/spool.h"

namespace spool {
namespace {

// A name that a capture gives its copy: the new item's id, lower case and
// hyphenated, with ".partial" while the copy is written.
bool is_capture_name(std::string_view name) {
  if (name.ends_with(".partial")) name.remove_suffix(std::string_view(".partial").size());
  return name.size() == 36 && model::is_uuid(name) &&
         std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'F'; });
}

bool is_capture_copy(const std::filesystem::directory_entry& entry) {
  std::error_code unreadable;
  return is_capture_name(entry.path().filename().native()) &&
         entry.symlink_status(unreadable).type() == std::filesystem::file_type::regular;
}

// The account's capture copies that none of its queue rows names. A batch
// renames each copy to its final name before its rows are written, so a
// capture cut short leaves finished copies as well as a partial one.
std::vector<std::filesystem::path> orphans(const store::Store& store, const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> copies;
  std::error_code unreadable;
  for (std::filesystem::directory_iterator it(folder, unreadable), end; !unreadable && it != end;
       it.increment(unreadable)) {
    if (is_capture_copy(*it)) copies.push_back(it->path());
  }
  if (copies.empty()) return copies;
  // Rows that cannot be read might name one: all stay.
  auto items = store.list(folder.filename().string());
  if (!items) return {};
  std::erase_if(copies, [&](const std::filesystem::path& copy) {
    return std::any_of(items->begin(), items->end(),
                       [&](const model::QueueItem& item) { return model::same_path(item.spool, copy); });
  });
  return copies;
}

}  // namespace

std::size_t remove_abandoned(const store::Store& store) {
  std::size_t removed = 0;
  std::error_code unreadable;
  for (std::filesystem::directory_iterator it(store.spool_directory(), unreadable), end; !unreadable && it != end;
       it.increment(unreadable)) {
    std::error_code not_a_folder;
    if (it->symlink_status(not_a_folder).type() != std::filesystem::file_type::directory) continue;
    for (const auto& copy : orphans(store, it->path())) {
      if (::unlink(copy.c_str()) == 0) ++removed;
    }
  }
  return removed;
}

}  // namespace spool
