/*
 * Turns a failure into a single line of text and appends it to a log file of bounded size.
 * `record` stamps the time and version, `line` formats and cleans the parts, and `append` makes
 * the folder, drops an oversized log and writes. Nothing is reported back when the file work
 * fails.
 */
#include "app/app/failure_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "config/identity.h"

namespace app::failure_log {
namespace {

// C0 controls and DEL are one byte; C1 controls (U+0080..U+009F) are C2 80..C2 9F
// in UTF-8, and U+2028/U+2029 (line and paragraph separators) E2 80 A8/A9.
void append_one_line(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, since with a signed `char` every byte from 0x80 up would be negative and pass the
    // test for a control character.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) {
      out += ' ';
    } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out += ' ';
      // The loop's own step passes the first byte, this one the second, so the pair gives one
      // blank. A lone 0x80..0x9f byte is left alone, as it may belong to another character: C3 80
      // is a letter.
      i += 1;
    } else if (byte == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      out += ' ';
      i += 2;
    } else {
      out += text[i];
    }
  }
}

}  // namespace

std::string line(std::int64_t unix_seconds, std::string_view version, std::string_view label,
                 const model::Error& error) {
  // A clock set before 1970 counts as 0. With 12 seconds, version 0.1.11, label "sync", text "no
  // route" and cause "timeout" the line reads "12 0.1.11 sync: no route | timeout".
  std::string out = std::to_string(unix_seconds < 0 ? 0 : unix_seconds);
  out += ' ';
  append_one_line(out, version);
  out += ' ';
  append_one_line(out, label);
  out += ": ";
  append_one_line(out, error.text());
  for (const auto& cause : error.causes()) {
    out += " | ";
    append_one_line(out, cause);
  }
  out += '\n';
  return out;
}

void append(const std::filesystem::path& directory, std::string_view text) {
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  const auto path = directory / file_name;
  const auto size = std::filesystem::file_size(path, ignored);
  // `file_size` sets or clears `ignored` itself, so a missing log skips the removal whatever the
  // folder step left there. A log of exactly 1,000,000 bytes is kept.
  if (!ignored && size > size_limit) std::filesystem::remove(path, ignored);
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // One write per line keeps concurrent appends from interleaving.
  ssize_t written;
  // A call interrupted with -1 has written nothing, so repeating it cannot double the line.
  do written = write(fd, text.data(), text.size());
  while (written < 0 && errno == EINTR);
  close(fd);
}

void record(const std::filesystem::path& directory, std::string_view label, const model::Error& error) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  append(directory, line(now.count(), config::version, label, error));
}

}  // namespace app::failure_log
