#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "model/paths.h"
#include "spool/spool.h"

namespace spool {
namespace {

bool is_partial(const std::filesystem::directory_entry& entry) {
  std::error_code unreadable;
  return entry.path().extension() == ".partial" && entry.symlink_status(unreadable).type() ==
                                                       std::filesystem::file_type::regular;
}

// The account's ".partial" copies that none of its queue rows names.
std::vector<std::filesystem::path> orphans(const store::Store& store, const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> partials;
  std::error_code unreadable;
  for (std::filesystem::directory_iterator it(folder, unreadable), end; !unreadable && it != end;
       it.increment(unreadable)) {
    if (is_partial(*it)) partials.push_back(it->path());
  }
  if (partials.empty()) return partials;
  // Rows that cannot be read might name one: all stay.
  auto items = store.list(folder.filename().string());
  if (!items) return {};
  std::erase_if(partials, [&](const std::filesystem::path& partial) {
    return std::any_of(items->begin(), items->end(),
                       [&](const model::QueueItem& item) { return model::same_path(item.spool, partial); });
  });
  return partials;
}

}  // namespace

std::size_t remove_abandoned(const store::Store& store) {
  std::size_t removed = 0;
  std::error_code unreadable;
  for (std::filesystem::directory_iterator it(store.spool_directory(), unreadable), end; !unreadable && it != end;
       it.increment(unreadable)) {
    std::error_code not_a_folder;
    if (it->symlink_status(not_a_folder).type() != std::filesystem::file_type::directory) continue;
    for (const auto& partial : orphans(store, it->path())) {
      if (::unlink(partial.c_str()) == 0) ++removed;
    }
  }
  return removed;
}

}  // namespace spool
