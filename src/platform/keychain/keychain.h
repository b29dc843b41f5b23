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
  // The item's secret, or none when there is no such item.
  virtual model::Result<std::optional<std::string>> read(const ItemName& name) = 0;
  // Creates the item or replaces its secret.
  virtual model::Status write(const ItemName& name, std::string_view secret) = 0;
  // Whether an item was there to delete.
  virtual model::Result<bool> remove(const ItemName& name) = 0;
};

// The Secret Service of the desktop session (over D-Bus). Secrets never go
// to a file of ours, even when the service is missing.
Keychain& secret_service();

}  // namespace platform::keychain
