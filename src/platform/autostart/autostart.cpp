/*
 * Manages the desktop entry that starts the program at login. `entry_path` says where it belongs
 * and `entry_text` builds its content; `enable` writes that content to disk and `disable` deletes
 * it. Both take the entry's path as an argument, so they do not consult the environment
 * themselves.
 */
#include "platform/autostart/autostart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "model/io_error.h"

namespace platform::autostart {
namespace {

constexpr const char* entry_name = "com.corvanta.desktop.desktop";

// An unset, empty or relative value counts as absent, which lets `entry_path` fall back from
// XDG_CONFIG_HOME to HOME.
std::optional<std::filesystem::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// Inside a quoted Exec argument '"', '`', '$' and '\' take a backslash; the
// value as a whole is then a string value, in which a backslash is doubled.
std::optional<std::string> quoted_argument(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return std::nullopt;
    if (c == '"' || c == '`' || c == '$') {
      // This literal is two backslashes, so `$` is written as `\\$`. Reading the string value
      // leaves `\$`, and unquoting the argument leaves `$`.
      out += "\\\\";
      out += c;
    } else if (c == '\\') {
      // Four backslashes for one: quoting doubles it, and the string value doubles each of those
      // again.
      out += "\\\\\\\\";
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::optional<std::filesystem::path> entry_path() {
  auto config = absolute_variable("XDG_CONFIG_HOME");
  if (!config) {
    const auto home = absolute_variable("HOME");
    if (!home) return std::nullopt;
    config = *home / ".config";
  }
  return *config / "autostart" / entry_name;
}

model::Result<std::string> entry_text(const std::filesystem::path& program) {
  const auto exec = quoted_argument(program.string());
  if (!exec) return model::Error::invalid("The program path cannot start at login");
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Corvanta\n"
         "Exec=" + *exec + " --background\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

model::Status enable(const std::filesystem::path& entry, const std::filesystem::path& program) {
  auto text = entry_text(program);
  // Returns before anything on disk has been touched.
  if (!text) return std::move(text).error();
  std::error_code error;
  std::filesystem::create_directories(entry.parent_path(), error);
  if (error) return model::io_error("create the autostart folder", entry.parent_path(), error.value());
  // Lies in the same folder as the entry, so the rename stays within one file system and can
  // replace the entry in one step.
  const auto temporary = entry.parent_path() / ("." + entry.filename().string() + ".tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return model::io_error("write the autostart entry", temporary, errno);
  std::size_t written = 0;
  // write may take only part of the text, so the loop goes on from `written`; an interrupted call
  // is simply repeated.
  while (written < text->size()) {
    const ssize_t n = ::write(fd, text->data() + written, text->size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so it is reported as a full disk.
      const int write_error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(temporary.c_str());
      return model::io_error("write the autostart entry", temporary, write_error);
    }
    written += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the entry's name
  // on an incomplete file.
  const bool synced = ::fsync(fd) == 0;
  int sync_error = synced ? 0 : errno;
  // The descriptor is closed in either case, but a close error is recorded only if fsync
  // succeeded, so the first failure is the one reported.
  if (::close(fd) != 0 && synced) sync_error = errno;
  if (sync_error != 0) {
    ::unlink(temporary.c_str());
    return model::io_error("write the autostart entry", temporary, sync_error);
  }
  std::filesystem::rename(temporary, entry, error);
  if (error) {
    ::unlink(temporary.c_str());
    return model::io_error("put the autostart entry in place", entry, error.value());
  }
  return {};
}

model::Status disable(const std::filesystem::path& entry) {
  std::error_code error;
  // An absent file makes remove return false without setting `error`, so disabling twice succeeds.
  std::filesystem::remove(entry, error);
  if (error) return model::io_error("remove the autostart entry", entry, error.value());
  return {};
}

}  // namespace platform::autostart
