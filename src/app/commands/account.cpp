#include "app/commands/account.h"

#include "app/commands/events.h"
#include "app/network/credential.h"
#include "app/network/log_out.h"
#include "platform/keychain/keychain.h"

namespace commands {
namespace {

constexpr const char* keyring_stays_locked = "Sign out failed. Unlock the keyring that holds your sign-in, then retry";

Reply refused_by_keychain(const model::Error& error) {
  if (platform::keychain::is_locked(error)) return Reply::failure(keyring_stays_locked);
  return Reply::failure(network::credential_store_unavailable);
}

// Tells the workspace that this device's `token` is done with.
std::optional<Reply> log_out_remotely(const model::Account& account, const std::string& token) {
  auto done = network::log_out(account, token);
  if (done) return std::nullopt;
  const auto& error = done.error();
  switch (error.kind()) {
    case model::Error::Kind::Network: return Reply::failure("Sign out failed. Check your connection and retry");
    case model::Error::Kind::Api:
    case model::Error::Kind::TwoFactorSetupRequired:
      return Reply::failure("Sign out failed. Retry to disconnect this device");
    default: return Reply::error(error);
  }
}

}  // namespace

Reply sign_in(Host& host, Arguments& args) {
  const auto origin = args.text("origin");
  if (args.refused()) return *args.refused();
  if (auto started = host.begin_sign_in(origin); !started) return Reply::error(started.error());
  return Reply::null();
}

Reply sign_out(Host& host, Arguments& args) {
  if (args.refused()) return *args.refused();
  auto account = host.account();
  if (!account) return Reply::error(account.error());
  auto entry = network::credential(*account);
  if (!entry) return Reply::error(entry.error());
  // The sign-in that this ends is the token stored now. A locked keyring is
  // asked to open, as a sign-in's write asks: a sign-out that skipped the
  // token would leave it stored, and valid at the workspace, while looking
  // done.
  auto read = entry->password_unlocking();
  if (!read) return refused_by_keychain(read.error());
  const std::optional<std::string> token = std::move(*read);
  if (token) {
    if (auto refused = log_out_remotely(*account, *token)) return std::move(*refused);
  }
  {
    // A sign-in that landed while the workspace was asked stays, another
    // account's or this account's anew (its token replaced the one read):
    // only the sign-in read above is undone, and no sign-in lands between
    // this check and the last write.
    auto turn = host.sign_in_turn();
    auto now = entry->password_unlocking();
    if (!now) return refused_by_keychain(now.error());
    if (*now == token) {
      auto current = host.account();
      if (current && current->id() == account->id()) {
        // Stored first, so that a failure after it still starts the next
        // run signed out.
        if (auto stored = host.store().set("active_account", std::optional<model::Account>()); !stored) {
          return Reply::error(stored.error());
        }
        host.clear_account();
      }
      // The workspace has forgotten it already: one that a failed delete
      // leaves behind is no longer valid.
      if (token) (void)entry->remove();
    }
  }
  emit_changed(host);
  return Reply::null();
}

}  // namespace commands
