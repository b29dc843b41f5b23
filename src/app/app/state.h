#pragma once

#include <filesystem>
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
// other work, and no code holds two at once.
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
  mutable std::shared_mutex account_lock_;
  std::optional<model::Account> current_account_;
  identity::PendingSignIn pending_sign_in_;
  updates::ReadySlot ready_update_;
  std::mutex dropped_lock_;
  std::vector<std::filesystem::path> dropped_paths_;
};

}  // namespace app
