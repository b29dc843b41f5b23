#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/updates/manifest.h"
#include "app/updates/minisign.h"
#include "app/updates/transfer.h"
#include "app/updates/version.h"
#include "model/result.h"

namespace updates {

// Where updates come from and what they are checked against.
struct Config {
  std::string feed;
  // Standard base64 of a minisign public-key file (152 characters).
  std::string public_key;
  std::string current_version;
  Schemes schemes = Schemes::https;
  // The package is held in memory whole; a larger one is refused.
  std::size_t package_limit = std::size_t{512} << 20;

  // The build's update host and key, and the running version.
  static Config built_in();
};

// Reads the feed and fetches packages for one use.
class Client {
 public:
  // None: the feed offers nothing newer than the running version.
  // Fails with "Updates could not be checked. Retry later".
  model::Result<std::optional<Release>> check() const;
  // The whole package, its signature verified against the built-in key and
  // its signed version checked (`version_refusal`). Fails with "The update
  // could not be downloaded. Retry later"; only a package refused for its
  // signed version fails with a cause, the reason.
  model::Result<std::vector<std::uint8_t>> download(const Release& release) const;

 private:
  friend model::Result<Client> updater(const Config& config);
  Client(const Config& config, PublicKey key, Version current);

  std::string feed_;
  Schemes schemes_;
  std::size_t package_limit_;
  PublicKey key_;
  Version current_;
};

// Fails with "The update address is invalid" when the feed address does not
// parse, and with "Updates are unavailable" when the key or the running
// version does not.
model::Result<Client> updater(const Config& config);

}  // namespace updates
