#pragma once

#include <vector>

#include "model/watched_file.h"
#include "watched/folder.h"

namespace watched {

// The rule every stored record passes before its PDF is copied or moved, the
// same one editing copies pass (`model::lies_below`): the PDF lies directly in
// one of the watched folders once both are resolved, and its recorded name is
// its own. A record that fails it is never acted on.
bool in_watched_folder(const model::WatchedFile& record, const std::vector<WatchedFolder>& folders);

}  // namespace watched
