/*
 * Keeps the signed-in account and the dropped paths, each behind its own lock. Readers of the
 * account share its lock and leave with a copy, so they hold nothing while they work. A sign-in
 * takes the turn first and the account's lock second.
 */
#include "app/app/state.h"

#include <algorithm>

#include "model/paths.h"

namespace app {
namespace {

bool contains(const std::vector<std::filesystem::path>& set, const std::filesystem::path& path) {
  return std::any_of(set.begin(), set.end(), [&](const auto& p) { return model::same_path(p, path); });
}

}  // namespace

AppState::AppState(store::Store store, std::optional<model::Account> account)
    : store_(std::move(store)), current_account_(std::move(account)) {}

model::Result<model::Account> AppState::account() const {
  std::shared_lock lock(account_lock_);
  if (!current_account_) return model::Error::invalid("Sign in to continue");
  return *current_account_;
}

void AppState::set_account(std::optional<model::Account> account) {
  std::unique_lock lock(account_lock_);
  current_account_ = std::move(account);
}

std::unique_lock<std::mutex> AppState::sign_in_turn() { return std::unique_lock(sign_in_turn_); }

model::Status AppState::sign_in(const model::Account& account, const std::function<model::Status()>& write) {
  auto turn = sign_in_turn();
  // A failed write returns with the signed-in account untouched; the turn ends with the scope
  // either way.
  if (auto written = write(); !written) return written;
  set_account(account);
  return {};
}

void AppState::add_dropped(const std::vector<std::filesystem::path>& paths) {
  std::lock_guard lock(dropped_lock_);
  for (const auto& path : paths) {
    if (!contains(dropped_paths_, path)) dropped_paths_.push_back(path);
  }
}

bool AppState::take_dropped(const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) return true;
  std::lock_guard lock(dropped_lock_);
  // Checks every path before removing one: with a and b dropped, asking for a and c gives false
  // and keeps both. The lock spans check and removal, so two calls cannot take the same drop.
  for (const auto& path : paths) {
    if (!contains(dropped_paths_, path)) return false;
  }
  std::erase_if(dropped_paths_, [&](const auto& p) { return contains(paths, p); });
  return true;
}

}  // namespace app
