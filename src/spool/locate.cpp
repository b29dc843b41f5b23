/*
 * Finds an item's copy under the spool folder by account and id, falling back to the path stored
 * in its row.
 */
#include <sys/stat.h>

#include "spool/names.h"
#include "spool/spool.h"

namespace spool {

std::filesystem::path copy_of(const store::Store& store, const model::QueueItem& item) {
  // An id of any other form is never joined into a path here.
  if (detail::is_item_id(item.id)) {
    auto made = store.spool_directory() / item.account / item.id;
    struct stat status {};
    if (::lstat(made.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return made;
  }
  return item.spool;
}

}  // namespace spool
