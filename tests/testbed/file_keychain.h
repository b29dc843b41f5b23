#pragma once

#include <filesystem>
#include <mutex>

#include "platform/keychain/keychain.h"

namespace testbed {

// A keychain in one JSON file, so that a sign-in outlives a restart of the
// program as it does with the Secret Service. Secrets are kept in clear:
// for test accounts only.
class FileKeychain final : public platform::keychain::Keychain {
 public:
  explicit FileKeychain(std::filesystem::path file) : file_(std::move(file)) {}

  model::Status reachable() override { return {}; }
  model::Result<std::optional<std::string>> read(const platform::keychain::ItemName& name) override;
  model::Status write(const platform::keychain::ItemName& name, std::string_view secret) override;
  model::Result<bool> remove(const platform::keychain::ItemName& name) override;

 private:
  const std::filesystem::path file_;
  std::mutex mutex_;
};

}  // namespace testbed
