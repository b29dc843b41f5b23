/*
 * Gathers the evidence on whether another program holds a file open. One part turns a finished
 * lsof run into a `Presence`, counting holders other than the calling process; the other looks at
 * names, for lock files in the folder and for Office extensions. Doubtful runs become Unsure
 * rather than Closed.
 */
#include "open_files/lsof.h"

#include <algorithm>
#include <array>
#include <string>
#include <system_error>

namespace open_files {
namespace {

constexpr std::string_view owner_file_prefix = "~$";
constexpr std::string_view lock_file_prefix = ".~lock.";
constexpr std::array<std::string_view, 6> office_extensions{"doc", "docx", "xls", "xlsx", "ppt", "pptx"};

std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\v\f\r";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool is_lock_name(std::string_view name) {
  return name.starts_with(owner_file_prefix) || name.starts_with(lock_file_prefix);
}

}  // namespace

// The text is compared, not parsed, so a line that is not exactly `own` after trimming counts as
// another holder. With `own` 41, "41\n" gives false and "41\n52\n" gives true.
bool lists_other_holder(std::string_view output, pid_t own) {
  const std::string self = std::to_string(own);
  while (!output.empty()) {
    auto end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
    if (trim(line) != self) return true;
  }
  return false;
}

Presence read_lsof(const platform::process::Ended& run, pid_t own) {
  using How = platform::process::Ended::How;
  if (run.how != How::Exited) return Presence::Unsure;
  switch (run.code) {
    case 0: return lists_other_holder(run.output, own) ? Presence::Open : Presence::Closed;
    // lsof exits with 1 both when it finds nothing and when it fails, so only empty output is read
    // as Closed.
    case 1: return run.output.empty() ? Presence::Closed : Presence::Unsure;
    default: return Presence::Unsure;
  }
}

bool closes_visibly(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  // Lowers ASCII letters only, independent of the locale, so "Report.DOCX" matches "docx".
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  return std::ranges::find(office_extensions, extension) != office_extensions.end();
}

// Any lock file in the folder counts, even one belonging to a neighbouring document. A bare file
// name or an unreadable folder gives false.
bool has_lock_file(const std::filesystem::path& path) {
  auto folder = path.parent_path();
  if (folder.empty()) return false;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return false;
  for (auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(error)) {
    if (error) return false;
    if (is_lock_name(entries->path().filename().native())) return true;
  }
  return false;
}

}  // namespace open_files
