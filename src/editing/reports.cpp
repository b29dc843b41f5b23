/*
 * Passes findings to one process-wide callback, copied under the mutex but run outside it, so a
 * slow callback holds up no other reporting thread.
 */
#include "editing/reports.h"

#include <mutex>

namespace editing {
namespace {

std::mutex guard;
Report installed;

}  // namespace

void on_report(Report report) {
  std::lock_guard lock(guard);
  installed = std::move(report);
}

namespace detail {

void report(const model::Error& finding) {
  Report report;
  {
    std::lock_guard lock(guard);
    report = installed;
  }
  if (report) report(finding);
}

}  // namespace detail
}  // namespace editing
