#pragma once

#include <vector>

#include "model/destination.h"
#include "model/watched_folder.h"

namespace model {

// Per-account preferences; absent from the store until the first change.
struct Settings {
  bool autostart = false;
  std::vector<Destination> recent_clients;
  std::vector<WatchedFolder> watched_folders;

  bool operator==(const Settings&) const = default;
};

}  // namespace model
