#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/result.h"

namespace platform::keychain {

// A generic-password item, addressed by a service name and an account name.
struct ItemName {
  std::string service;
  std::string account;

  bool operator==(const ItemName&) const = default;
};

// The desktop's store of secrets. Its errors are `Error::Io` carrying the
// store's own message; callers decide what they mean to the user.
class Keychain {
 public:
  virtual ~Keychain() = default;

  // Whether the store can be reached at all; no item is read or written.
  virtual model::Status reachable() = 0;
  // The item's secret, or none when there is no such item. Never asks the
  // user to unlock anything: an item that is there but locked, or a search
  // of a locked collection that would hold it, is an error that `is_locked`
  // recognises.
  virtual model::Result<std::optional<std::string>> read(const ItemName& name) = 0;
  // As `read`, but what keeps the item locked is first asked to unlock, as
  // `write` asks: the desktop may prompt the user, and the call waits for
  // the answer. Still locked afterwards (the prompt dismissed, or none could
  // show) is the error that `is_locked` recognises. A keychain that never
  // locks reads as `read` does.
  virtual model::Result<std::optional<std::string>> read_unlocking(const ItemName& name) { return read(name); }
  // Creates the item or replaces its secret.
  virtual model::Status write(const ItemName& name, std::string_view secret) = 0;
  // Whether an item was there to delete.
  virtual model::Result<bool> remove(const ItemName& name) = 0;
};

// The cause a read gives when the item is locked; the user unlocks it on the
// desktop, after which the same read succeeds.
inline constexpr const char* locked_cause = "The keyring holding the item is locked";

inline bool is_locked(const model::Error& error) {
  return error.is(model::Error::Kind::Io) && !error.causes().empty() && error.causes().front() == locked_cause;
}

// The Secret Service of the desktop session (over D-Bus). Secrets never go
// to a file of ours, even when the service is missing.
Keychain& secret_service();

}  // namespace platform::keychain
