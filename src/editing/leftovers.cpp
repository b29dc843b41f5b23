/*
 * Clears up after an ended edit from the inside out: the known side files, then an empty folder in
 * the copy's place, then the session's folder. Each removal is simply tried, and only the outcome
 * of the last one is looked at, because it tells whether anything remains to be reported.
 */
#include "editing/leftovers.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "editing/local_copy.h"
#include "editing/reports.h"

namespace editing::detail {
namespace {

// For "plan.odt" these are "plan.partial", ".~lock.plan.odt#" and "plan.odt~".
std::vector<std::filesystem::path> leftovers_of(const std::filesystem::path& copy) {
  const auto folder = copy.parent_path();
  const std::string name = copy.filename().string();
  return {
      folder / copy.filename().replace_extension("partial"),
      folder / (".~lock." + name + "#"),
      folder / (name + "~"),
  };
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // A folder that cannot be read on ends the walk without throwing; the names found so far are
  // still answered.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

void report_kept(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  std::string kept = "kept in " + folder.string() + ":";
  for (const auto& name : names) kept += (&name == &names.front() ? " " : ", ") + name;
  report(model::Error::invalid("Files beside an ended edit's copy were kept", std::move(kept)));
}

}  // namespace

void remove_leftovers(const std::filesystem::path& store_directory, const std::filesystem::path& copy) {
  if (!trusted_copy(store_directory, copy)) return;
  // Only files: a folder of one of these names is not one the program or an
  // editor made.
  for (const auto& leftover : leftovers_of(copy)) ::unlink(leftover.c_str());
  // An empty folder in the copy's place holds nothing of anyone's.
  ::rmdir(copy.c_str());

  const auto folder = copy.parent_path();
  // `rmdir` refuses a folder that still has entries with either of these two codes; any other
  // failure says nothing about kept files.
  if (::rmdir(folder.c_str()) == 0 || (errno != ENOTEMPTY && errno != EEXIST)) return;
  if (auto kept = names_in(folder); !kept.empty()) report_kept(folder, kept);
}

}  // namespace editing::detail
