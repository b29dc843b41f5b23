#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/keychain/keychain.h"

namespace test_support {

// A keychain in memory, with switches that make the store fail the way a
// locked or missing Secret Service does.
class MemoryKeychain final : public platform::keychain::Keychain {
 public:
  model::Status reachable() override;
  model::Result<std::optional<std::string>> read(const platform::keychain::ItemName& name) override;
  model::Result<std::optional<std::string>> read_unlocking(const platform::keychain::ItemName& name) override;
  model::Status write(const platform::keychain::ItemName& name, std::string_view secret) override;
  model::Result<bool> remove(const platform::keychain::ItemName& name) override;

  // The stored items by (service, account).
  std::map<std::pair<std::string, std::string>, std::string> items() const;
  void set_unreachable(bool unreachable);
  void set_reads_fail(bool fail);
  void set_writes_fail(bool fail);
  // A locked keychain reads as locked; asked to unlock, as a write or
  // `read_unlocking` asks, it opens unless `refuses` (the user dismissed the
  // prompt), and then the write fails and the read says locked.
  void set_locked(bool locked, bool refuses = false);
  // How often it was asked to unlock.
  int unlock_prompts() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
  bool unreachable_ = false;
  bool reads_fail_ = false;
  bool writes_fail_ = false;
  bool locked_ = false;
  bool refuses_unlock_ = false;
  int unlock_prompts_ = 0;

  // Under the lock: whether a locked keychain opened when asked.
  bool ask_to_unlock();
};

}  // namespace test_support
