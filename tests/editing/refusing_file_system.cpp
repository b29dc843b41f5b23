/*
 * Answers rename, renameat2 and link calls from the switches in one shared FileSystem value. A
 * call that is not refused goes to the kernel through syscall, since calling the C library's name
 * would lead back here. rename goes through renameat2 with no flags, so the folder check holds for
 * it too, but the flags check does not.
 */
#include "refusing_file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace editing_test {

FileSystem& file_system() {
  static FileSystem now;
  return now;
}

namespace {

int refuse(int error) {
  errno = error;
  return -1;
}

bool moves_out_of_refused_folder(const char* from) {
  const auto& refused = file_system().refuses_moves_out_of;
  // Matches direct children alone, as the paths are spelled: with "/d" refused, "/d/x" matches and
  // "/d/sub/x" does not.
  return !refused.empty() && std::filesystem::path(from).parent_path() == refused;
}

void before_renaming(const char* from) {
  auto& now = file_system();
  if (now.before_renaming.empty() || std::filesystem::path(from) != now.before_renaming) return;
  // Path and callback are both cleared first, so the callback may rename the same path itself
  // without starting over.
  now.before_renaming.clear();
  auto then = std::move(now.then);
  now.then = nullptr;
  if (then) then();
}

}  // namespace
}  // namespace editing_test

using editing_test::file_system;

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to,
                         unsigned int flags) noexcept {
  if (flags != 0 && file_system().refuses_rename_flags) return editing_test::refuse(EINVAL);
  if (editing_test::moves_out_of_refused_folder(from)) return editing_test::refuse(EACCES);
  return static_cast<int>(::syscall(SYS_renameat2, from_folder, from, to_folder, to, flags));
}

extern "C" int rename(const char* from, const char* to) noexcept {
  editing_test::before_renaming(from);
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

extern "C" int link(const char* from, const char* to) noexcept {
  if (file_system().refuses_links) return editing_test::refuse(EPERM);
  if (editing_test::moves_out_of_refused_folder(from)) return editing_test::refuse(EACCES);
  return static_cast<int>(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}
