/*
 * Locks one process-wide mutex and hands the lock to the caller.
 */
#include "watched/records_lock.h"

namespace watched::detail {

std::unique_lock<std::mutex> lock_records() {
  static std::mutex records;
  return std::unique_lock<std::mutex>(records);
}

}  // namespace watched::detail
