/*
 * Accepts a record when its name matches its path and at least one folder holds it; an empty
 * folder list accepts none.
 */
#include "watched/containment.h"

#include "model/paths.h"

namespace watched {

using model::WatchedFile;

bool in_watched_folder(const WatchedFile& record, const std::vector<WatchedFolder>& folders) {
  if (record.path.filename() != record.file_name) return false;
  for (const WatchedFolder& folder : folders) {
    if (model::lies_below(folder.path, record.path, 1)) return true;
  }
  return false;
}

}  // namespace watched
