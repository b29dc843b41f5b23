/*
 * Reads and changes the settings of one account, kept under a key made from its id; an account
 * with none stored gets the defaults. A change is read, applied and written back under one mutex,
 * so two threads of this process cannot undo each other's changes.
 */
#include "store/settings.h"

#include <mutex>

namespace store {
namespace {

std::mutex settings_change;

std::string key(const std::string& account_id) { return "settings:" + account_id; }

}  // namespace

model::Result<model::Settings> settings(const Store& store, const std::string& account_id) {
  auto stored = store.setting<model::Settings>(key(account_id));
  if (!stored) return std::move(stored).error();
  return std::move(stored).value().value_or(model::Settings{});
}

model::Result<model::Settings> update_settings(const Store& store, const std::string& account_id,
                                               const std::function<void(model::Settings&)>& change) {
  std::lock_guard<std::mutex> one_at_a_time(settings_change);
  auto current = settings(store, account_id);
  if (!current) return current;
  // Runs with the mutex held, so `change` must not call `update_settings` itself: std::mutex is
  // not recursive.
  change(*current);
  if (auto written = store.set(key(account_id), *current); !written) return std::move(written).error();
  return current;
}

}  // namespace store
