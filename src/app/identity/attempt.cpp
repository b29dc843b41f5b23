/*
 * Holds at most one pending sign-in behind a mutex: a new attempt overwrites the last, and a
 * matching state in time hands it out and empties the slot.
 */
#include "app/identity/attempt.h"

namespace identity {

void PendingSignIn::replace(Attempt attempt) {
  std::lock_guard lock(mutex_);
  attempt_ = std::move(attempt);
}

model::Result<Attempt> PendingSignIn::take(std::string_view state, std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!attempt_) return model::Error::invalid("Start sign-in from the desktop app");
  // Whole seconds: an attempt 300.9 seconds old still counts.
  auto age = std::chrono::duration_cast<std::chrono::seconds>(now - attempt_->started);
  if (attempt_->state != state || age > attempt_lifetime) {
    return model::Error::invalid("This sign-in request expired. Start again");
  }
  Attempt taken = std::move(*attempt_);
  // Moving the value out leaves the optional engaged; this reset makes an attempt usable once.
  attempt_.reset();
  return taken;
}

std::optional<Attempt> PendingSignIn::current() const {
  std::lock_guard lock(mutex_);
  return attempt_;
}

}  // namespace identity
