/*
 * Finds the user's data and runtime folders from the environment, with the password database as a
 * fallback for the home folder, and makes folders private. A variable that is unset, empty or
 * relative counts as missing.
 */
#include "platform/folders/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::folders {
namespace {

std::optional<std::filesystem::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

bool owned_and_private(const struct stat& info) {
  // The mask 077 picks the group and other bits: 0750 leaves 050 and fails, 0700 leaves 0 and
  // passes.
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

std::optional<std::filesystem::path> data_home() {
  if (auto xdg = absolute_variable("XDG_DATA_HOME")) return xdg;
  std::optional<std::filesystem::path> home = absolute_variable("HOME");
  if (!home) {
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_dir && entry->pw_dir[0] == '/') {
      home = std::filesystem::path(entry->pw_dir);
    }
  }
  if (!home) return std::nullopt;
  // Only puts the path together; whether the folder exists is left to the caller.
  return *home / ".local" / "share";
}

std::optional<std::filesystem::path> runtime_home() {
  auto xdg = absolute_variable("XDG_RUNTIME_DIR");
  if (!xdg) return std::nullopt;
  struct stat info {};
  // stat follows a symbolic link, so the folder it points to is judged.
  if (stat(xdg->c_str(), &info) != 0 || !owned_and_private(info)) return std::nullopt;
  return xdg;
}

std::optional<std::string> make_private(const std::filesystem::path& path) {
  // Creates the last component only; a missing parent is reported as a failure.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return "Cannot create " + path.string() + ": " + std::strerror(errno);
  }
  struct stat info {};
  // lstat looks at a link itself, so a symbolic link here is refused even when it leads to a
  // folder.
  if (lstat(path.c_str(), &info) != 0) return "Cannot read " + path.string() + ": " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    return path.string() + " is not a folder of this user";
  }
  // An existing 0755 folder leaves 055 and is narrowed.
  if ((info.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) {
    return "Cannot restrict " + path.string() + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

}  // namespace platform::folders
