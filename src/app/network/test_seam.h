#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::keychain {
class Keychain;
}
namespace platform::proxy {
class Resolver;
}

namespace network::testing {

// What a test puts in place of the outside world. Only tests set it; without
// it every client trusts the system's certificates, resolves names through
// the system, asks the desktop for its proxy and keeps tokens in the Secret
// Service.
struct Overrides {
  // PEM file of the only certificate authority trusted.
  std::string ca_file;
  // curl resolve entries "host:port:127.0.0.1". While overrides are set, an
  // address whose host and port are not listed here is refused before any
  // lookup or connection, and a proxy is used only on the loopback
  // interface, so a test cannot reach beyond it.
  std::vector<std::string> resolve;
  // Asked instead of the desktop when set; must outlive the overrides.
  platform::proxy::Resolver* proxy_resolver = nullptr;
  // Used instead of the Secret Service when set; must outlive the overrides.
  platform::keychain::Keychain* keychain = nullptr;
};

void set_overrides(std::optional<Overrides> overrides);
std::optional<Overrides> overrides();

}  // namespace network::testing
