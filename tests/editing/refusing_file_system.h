#pragma once

#include <filesystem>
#include <functional>

// The test program that links refusing_file_system.cpp has its own rename,
// renameat2 and link in place of the C library's, so that a test can answer
// as file systems other than a local disk do. Each call goes on to the
// kernel unless told otherwise.
namespace editing_test {

struct FileSystem {
  // A rename with flags fails with EINVAL, as on NFS, 9p and many FUSE mounts.
  bool refuses_rename_flags = false;
  // A hard link fails with EPERM, as on file systems without them.
  bool refuses_links = false;
  // Renames and links out of this folder fail with EACCES.
  std::filesystem::path refuses_moves_out_of;
  // Runs once, right before the next rename of this path (an editor's save
  // landing just then); cleared before it runs.
  std::filesystem::path before_renaming;
  std::function<void()> then;
};

// What the file system does now; reset it to `{}` for a local disk.
FileSystem& file_system();

}  // namespace editing_test
