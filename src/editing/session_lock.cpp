/*
 * Locks one mutex for the whole process, whatever the account.
 */
#include "editing/session_lock.h"

namespace editing::detail {

std::unique_lock<std::mutex> lock_sessions() {
  static std::mutex sessions;
  return std::unique_lock<std::mutex>(sessions);
}

}  // namespace editing::detail
