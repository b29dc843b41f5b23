#pragma once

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

// The first of the desktop's answers (best first, as GIO writes them) that
// curl can use, in curl's form; none when that first answer is "direct://"
// or none can be used. Where GIO leaves the name of the destination to the
// proxy (SOCKS5, SOCKS4a), curl is told to do the same (socks5h, socks4a).
std::optional<CurlProxy> curl_proxy(const std::vector<std::string>& answers);

// Has `curl` go to `address` through the proxy that the desktop names for
// it, asked on the calling thread within the resolver's bound. Where the
// desktop names none or cannot say, curl keeps its own default: the proxy
// that the environment names. A proxy only ever carries a tunnel; it sees
// where a request goes, never the request. Under test overrides no proxy
// off the loopback interface is used, the environment's included.
model::Status use_desktop_proxy(CURL* curl, const url::Url& address, const std::optional<testing::Overrides>& overrides);

}  // namespace network
