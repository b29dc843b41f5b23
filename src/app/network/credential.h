#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/account.h"
#include "model/result.h"
#include "platform/keychain/keychain.h"

namespace network {

// The keychain item that holds one account's bearer token: service
// "com.corvanta.desktop", account name `Account::id`. Nothing is read or
// written until asked; each call's errors are the keychain's own.
class Credential {
 public:
  Credential(platform::keychain::Keychain& keychain, platform::keychain::ItemName name)
      : keychain_(&keychain), name_(std::move(name)) {}

  const platform::keychain::ItemName& name() const { return name_; }
  model::Result<std::optional<std::string>> password() const { return keychain_->read(name_); }
  // As `password`, asking the desktop to unlock the item first where it is
  // locked (the user may be prompted).
  model::Result<std::optional<std::string>> password_unlocking() const { return keychain_->read_unlocking(name_); }
  model::Status set_password(std::string_view token) const { return keychain_->write(name_, token); }
  model::Result<bool> remove() const { return keychain_->remove(name_); }

 private:
  platform::keychain::Keychain* keychain_;
  platform::keychain::ItemName name_;
};

inline constexpr const char* credential_store_unavailable = "The secure credential store is unavailable";

// The account's item; `Error::Invalid` `credential_store_unavailable` when
// the keychain cannot be reached.
model::Result<Credential> credential(const model::Account& account);

// Whether `error` says that the keychain could not be reached or is locked,
// which passes (the desktop's keyring may start after the program, the user
// may unlock it later), unlike a missing or refused token.
bool credential_store_unreachable(const model::Error& error);

// The account's bearer token. The error of `credential` unchanged, and the
// same error for a locked item; a missing or unreadable item, or a token
// that cannot travel in a header, is `Error::SignInRejected`.
model::Result<std::string> token(const model::Account& account);

// Whether a token can be sent as it is in an Authorization header: printable
// ASCII, not empty.
bool sendable_token(std::string_view token);

}  // namespace network
