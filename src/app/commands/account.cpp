#include "app/commands/account.h"

#include "app/commands/events.h"
#include "app/network/credential.h"
#include "app/network/request.h"

namespace commands {
namespace {

// Tells the workspace that this device's token is done with. Only the status
// counts: any 2xx, an empty body included, or a 401 (the token was no longer
// valid) is done.
std::optional<Reply> log_out_remotely(const model::Account& account) {
  auto answer = network::call(account, network::Method::Post, "/auth/logout");
  if (answer) return std::nullopt;
  const auto& error = answer.error();
  switch (error.kind()) {
    case model::Error::Kind::SignInRejected: return std::nullopt;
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
  // Without a readable token there is nothing to tell the workspace.
  if (network::token(*account)) {
    if (auto refused = log_out_remotely(*account)) return std::move(*refused);
  }
  {
    // An account that signed in while the workspace was asked stays signed
    // in: only the one read above is signed out, and no sign-in lands
    // between this check and the last write.
    auto turn = host.sign_in_turn();
    auto current = host.account();
    if (current && current->id() == account->id()) {
      // Stored first, so that a failure after it still starts the next run
      // signed out.
      if (auto stored = host.store().set("active_account", std::optional<model::Account>()); !stored) {
        return Reply::error(stored.error());
      }
      host.clear_account();
    }
    if (auto credential = network::credential(*account)) (void)credential->remove();
  }
  emit_changed(host);
  return Reply::null();
}

}  // namespace commands
