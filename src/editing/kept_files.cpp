/*
 * Keeps one process-wide callback behind a mutex; telling copies it under the lock and calls it
 * after release, so the callback may itself install another.
 */
#include "editing/kept_files.h"

#include <mutex>

namespace editing {
namespace {

std::mutex guard;
KeptFiles installed;

}  // namespace

void on_kept_files(KeptFiles report) {
  std::lock_guard lock(guard);
  installed = std::move(report);
}

namespace detail {

void tell_kept_files(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  KeptFiles report;
  {
    std::lock_guard lock(guard);
    report = installed;
  }
  if (report) report(folder, names);
}

}  // namespace detail
}  // namespace editing
