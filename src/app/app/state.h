#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "app/identity/attempt.h"
#include "app/updates/ready_slot.h"
#include "model/account.h"
#include "model/result.h"
#include "store/store.h"

namespace app {

// The one application state, created by the set-up hook and kept for the
// life of the process. Each field has its own lock; none is held across
// other work, and no code holds two at once, but for the turn of sign-ins
// and sign-outs, which is taken first and may be held while the account's
// own lock is taken.
class AppState {
 public:
  AppState(store::Store store, std::optional<model::Account> account);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  const store::Store& store() const { return store_; }

  // A copy of the signed-in account; fails with "Sign in to continue" when
  // nobody is signed in.
  model::Result<model::Account> account() const;
  void set_account(std::optional<model::Account> account);

  // A sign-in and a sign-out each change the account's keychain item, the
  // stored "active_account" and the signed-in account here; they take turns,
  // so that a sign-out that waited on the workspace never undoes half of a
  // sign-in that landed meanwhile. A sign-out holds this turn from its check
  // of who is signed in to its last write.
  std::unique_lock<std::mutex> sign_in_turn();
  // In its turn: runs `write` (the keychain item and the stored account) and,
  // once it succeeds, makes `account` the signed-in one.
  model::Status sign_in(const model::Account& account, const std::function<model::Status()>& write);

  // The browser sign-in waiting for its link; reached only through
  // `identity::begin` and the sign-in task.
  identity::PendingSignIn& pending_sign_in() { return pending_sign_in_; }

  // A downloaded, verified update waiting for install.
  updates::ReadySlot& ready_update() { return ready_update_; }

  // Paths dropped on the main window, each kept once (compared component by
  // component).
  void add_dropped(const std::vector<std::filesystem::path>& paths);
  // When every one of `paths` was dropped, takes them out and gives true;
  // otherwise leaves the set as it was and gives false. An empty list takes
  // nothing and gives true.
  bool take_dropped(const std::vector<std::filesystem::path>& paths);

 private:
  const store::Store store_;
  std::mutex sign_in_turn_;
  mutable std::shared_mutex account_lock_;
  std::optional<model::Account> current_account_;
  identity::PendingSignIn pending_sign_in_;
  updates::ReadySlot ready_update_;
  std::mutex dropped_lock_;
  std::vector<std::filesystem::path> dropped_paths_;
};

}  // namespace app
