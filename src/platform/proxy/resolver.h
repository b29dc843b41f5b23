#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::proxy {

// How long the desktop may take to name a proxy before the lookup is given
// up: settings are read at once, but a proxy auto-configuration script may
// first have to be fetched and run, and a request must not wait on it for
// longer than on a slow connection.
inline constexpr std::chrono::seconds lookup_bound{5};

// Where the desktop sends a connection.
class Resolver {
 public:
  virtual ~Resolver() = default;
  // The proxies the desktop names for `uri`, best first, as addresses such
  // as "http://host:port", "socks5://host:port" or "direct://" (no proxy).
  // None when the lookup failed or was given up. Blocks: never call it on
  // the main loop.
  virtual std::optional<std::vector<std::string>> lookup(const std::string& uri) = 0;
};

// GIO's default proxy resolver: under GNOME it reads GNOME's proxy settings,
// elsewhere libproxy, which reads other desktops' settings, proxy
// auto-configuration and the environment. A lookup is given up after
// `bound`.
std::unique_ptr<Resolver> gio_resolver(std::chrono::milliseconds bound);

// The desktop's resolver: GIO's, bound by `lookup_bound`.
Resolver& desktop();

}  // namespace platform::proxy
