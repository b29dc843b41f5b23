/*
 * Swaps a new executable in for the running program and starts it again. A replacement is written
 * to a temporary file in the program's own folder, flushed, then renamed over the old file, so a
 * failure before the rename leaves the old program untouched. A restart depends on the path and
 * arguments captured earlier by `current`.
 */
#include "app/updates/program_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updates {
namespace {

constexpr std::uint8_t elf_magic[] = {0x7f, 'E', 'L', 'F'};

// The size is compared first, so `std::equal` cannot read past a short package; one of exactly
// four bytes is refused too.
bool is_executable_image(std::span<const std::uint8_t> package) {
  return package.size() > sizeof elf_magic && std::equal(std::begin(elf_magic), std::end(elf_magic), package.begin());
}

// `write` may take only part of the bytes, so the loop goes on with the rest.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Makes the rename itself durable; a failure here cannot undo it, so it is
// not reported.
void sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

model::Result<Installation> Installation::current(int argc, char** argv) {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return model::Error::io(error.message());
  return Installation{std::move(program), std::vector<std::string>(argv, argv + argc)};
}

bool replace_program(const std::filesystem::path& path, std::span<const std::uint8_t> package) {
  if (!is_executable_image(package)) return false;
  // Through a link, the file it names is the program; the link stays.
  std::error_code error;
  auto program = std::filesystem::canonical(path, error);
  if (error) return false;
  struct stat current {};
  if (::stat(program.c_str(), &current) != 0 || !S_ISREG(current.st_mode)) return false;
  // A rename needs write access to the folder only, so without this check a read-only program
  // would be replaced.
  if (::access(program.c_str(), W_OK) != 0) return false;

  // A rename is atomic only within one filesystem, hence the same folder.
  std::string temporary = (program.parent_path() / ("." + program.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // `mkostemp` creates the file as 0600. The mask drops the file type: 0100755 becomes 0755.
  bool written = write_all(fd, package) && ::fchmod(fd, current.st_mode & 07777) == 0 && ::fsync(fd) == 0;
  // `close` stands first so that the descriptor is closed even after a failed write.
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), program.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  sync_folder(program.parent_path());
  return true;
}

model::Status restart(const Installation& installation) {
  std::vector<char*> argv;
  // These pointers borrow the strings in `installation`; `execv` does not change them.
  for (const auto& argument : installation.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(installation.program.c_str()));
  argv.push_back(nullptr);
  ::execv(installation.program.c_str(), argv.data());
  return model::Error::io(std::strerror(errno));
}

}  // namespace updates
