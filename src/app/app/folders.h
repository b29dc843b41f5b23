#pragma once

#include <filesystem>
#include <optional>

namespace app {

// The program's per-user folders, named by its identifier.
struct Folders {
  std::filesystem::path data;  // the store's folder: "queue.sqlite" and "spool"
  std::filesystem::path logs;  // "corvanta.log"
  std::filesystem::path instance;  // the single-instance socket, private (its lock is in `data`)
};

// None without a home folder.
std::optional<Folders> user_folders();

}  // namespace app
