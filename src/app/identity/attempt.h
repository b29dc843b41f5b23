#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "model/result.h"

namespace identity {

// A browser sign-in in progress; memory only.
struct Attempt {
  std::string state;          // 64 characters; the returning link must carry it
  std::string code_verifier;  // 64 characters; sent only to the exchange
  std::string origin;         // as `network::origin` gave it
  std::chrono::steady_clock::time_point started;
};

// An attempt older than this many whole seconds is expired.
inline constexpr std::chrono::seconds attempt_lifetime{300};

// The one pending sign-in, locked only to replace or take the attempt.
class PendingSignIn {
 public:
  // Drops any earlier attempt, which can then no longer complete.
  void replace(Attempt attempt);

  // Takes the attempt when `state` is its state and it has not expired at
  // `now`; otherwise leaves it where it is. `Error::Invalid` "Start sign-in
  // from the desktop app" when there is none, "This sign-in request expired.
  // Start again" when it does not match.
  model::Result<Attempt> take(std::string_view state, std::chrono::steady_clock::time_point now);

  // A copy of the pending attempt, if any.
  std::optional<Attempt> current() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Attempt> attempt_;
};

}  // namespace identity
