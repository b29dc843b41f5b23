#pragma once

#include <filesystem>
#include <optional>

#include "model/result.h"

namespace editing {

// A session folder renamed out of the way while its row is deleted, so that a
// copy still held by a program is never half removed.
struct SetAside {
  std::filesystem::path session_folder;
  std::filesystem::path aside;  // the folder's name with ".removing", beside it

  // Renames the folder of `local_path` aside. None when there is no folder to
  // set aside: it is gone, or the path is not one the program made (such a
  // folder is never touched).
  static model::Result<std::optional<SetAside>> folder_of(const std::filesystem::path& store_directory,
                                                          const std::filesystem::path& local_path);
  // Renames it back; a failure leaves it aside.
  static void put_back(SetAside set_aside);

  // Deletes the set-aside folder with all it holds; a failure leaves it on disk.
  void discard() const;
};

}  // namespace editing
