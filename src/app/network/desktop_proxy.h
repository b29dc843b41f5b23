#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "app/network/test_seam.h"
#include "model/result.h"
#include "url/url.h"

namespace network {

// A proxy in the form curl takes it: its address without user information,
// and the user and password apart, so that nothing curl writes about the
// address can name them.
struct CurlProxy {
  std::string address;  // scheme "://" host ":" port
  std::string host;
  std::string user;
  std::string password;

  bool operator==(const CurlProxy&) const = default;
};

// One way to a destination: through a proxy, or, where none is named, a
// direct connection as curl makes it by default (through the proxy that the
// environment names, if any).
using Route = std::optional<CurlProxy>;
inline constexpr Route direct = std::nullopt;

// The ways that the desktop's answers (best first, as GIO writes them) name,
// in order and in curl's form: each proxy that curl can use, up to the
// first "direct://", which is the last way; the direct way alone when no
// answer can be used. Where GIO leaves the name of the destination to the
// proxy (SOCKS5, SOCKS4a), curl is told to do the same (socks5h, socks4a).
std::vector<Route> curl_routes(const std::vector<std::string>& answers);

// The ways that the desktop names for one destination, asked once, on the
// calling thread within the resolver's bound, and tried in order: a proxy
// that cannot be reached gives way to the next, as a proxy
// auto-configuration script's "PROXY corporate:8080; DIRECT" means off the
// company's network. A proxy only ever carries a tunnel; it sees where a
// request goes, never the request. Under test overrides no proxy off the
// loopback interface is used, the environment's included: such a proxy
// counts as the direct way.
class DesktopRoutes {
 public:
  // No way but curl's defaults, and none to fall back on.
  DesktopRoutes() = default;

  // Asks the desktop for the ways to `address` and sets the first on
  // `curl`.
  static model::Result<DesktopRoutes> use(CURL* curl, const url::Url& address,
                                          const std::optional<testing::Overrides>& overrides);

  // Runs the transfer set on `curl`, again on the next way for as long as a
  // proxy could not be reached (its name did not resolve, the connection or
  // its tunnel was refused) with nothing of the request sent; `start_afresh`
  // runs before each try, to forget what an earlier one received. Answers
  // the last try's code: a direct connection that fails is the failure.
  CURLcode perform(CURL* curl, const std::function<void()>& start_afresh);

 private:
  DesktopRoutes(std::vector<Route> routes, std::string scheme, bool under_test);
  // After a transfer on `curl` failed with `failure`: whether it may go
  // again on the next way, which is then set on `curl`.
  bool next(CURL* curl, CURLcode failure);
  bool apply(CURL* curl) const;

  std::vector<Route> routes_{direct};
  std::size_t current_ = 0;
  std::string scheme_;  // the destination's, which names the environment's proxy
  bool under_test_ = false;
};

}  // namespace network
