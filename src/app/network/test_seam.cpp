/*
 * Keeps one process-wide set of overrides behind a mutex and hands out copies, so no caller reads
 * it outside the lock.
 */
#include "app/network/test_seam.h"

#include <mutex>

namespace network::testing {
namespace {

std::mutex mutex;
std::optional<Overrides> current;

}  // namespace

void set_overrides(std::optional<Overrides> overrides) {
  std::lock_guard lock(mutex);
  current = std::move(overrides);
}

std::optional<Overrides> overrides() {
  std::lock_guard lock(mutex);
  return current;
}

}  // namespace network::testing
