/*
 * Reads an account's bearer token from the keychain and sorts failures into two kinds: a store
 * that is unreachable or locked, and a sign-in that must be made again.
 */
#include "app/network/credential.h"

#include <algorithm>

#include "app/network/test_seam.h"
#include "config/identity.h"

namespace network {

model::Result<Credential> credential(const model::Account& account) {
  auto overrides = testing::overrides();
  platform::keychain::Keychain& keychain =
      overrides && overrides->keychain ? *overrides->keychain : platform::keychain::secret_service();
  if (!keychain.reachable()) return model::Error::invalid(credential_store_unavailable);
  return Credential(keychain, {config::identifier, account.id()});
}

model::Result<std::string> token(const model::Account& account) {
  auto entry = credential(account);
  if (!entry) return std::move(entry).error();
  auto stored = entry->password();
  // A locked keyring is one the user has not opened yet, not a refused
  // sign-in: like an unreachable one, it passes.
  if (!stored && platform::keychain::is_locked(stored.error())) {
    return model::Error::invalid(credential_store_unavailable);
  }
  // The order matters: each test makes the next dereference valid, from failed read to missing
  // item to unsendable text.
  if (!stored || !*stored || !sendable_token(**stored)) return model::Error::sign_in_rejected();
  return std::move(**stored);
}

bool credential_store_unreachable(const model::Error& error) {
  // Compares the text too, since other errors may share the Invalid kind; both places above must
  // keep using this constant.
  return error.is(model::Error::Kind::Invalid) && error.text() == credential_store_unavailable;
}

bool sendable_token(std::string_view token) {
  return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace network
