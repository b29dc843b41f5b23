/*
 * Hands out the waiting update under its mutex and marks the slot poisoned when a holder is
 * destroyed by an exception's unwinding.
 */
#include "app/updates/ready_slot.h"

#include <exception>

namespace updates {

ReadySlot::Locked::Locked(ReadySlot& slot)
    : slot_(&slot), lock_(slot.mutex_), exceptions_at_lock_(std::uncaught_exceptions()) {}

// A moved-from holder owns no lock and is skipped. Comparing counts lets a holder taken during an
// earlier unwinding finish normally. The flag is set before `lock_` is released.
ReadySlot::Locked::~Locked() {
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_lock_) slot_->poisoned_ = true;
}

std::optional<ReadySlot::Locked> ReadySlot::lock() {
  Locked locked(*this);
  if (poisoned_) return std::nullopt;
  return locked;
}

}  // namespace updates

