#include "app/network/desktop_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>

#include "platform/proxy/resolver.h"
#include "url/ascii.h"
#include "url/percent_encoding.h"

namespace network {
namespace {

// curl's name for a kind of proxy that GIO names `scheme`.
std::optional<std::string> curl_scheme(const std::string& scheme) {
  if (scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a") return scheme;
  // GIO's SOCKS5 hands the destination's name to the proxy; a bare "socks"
  // is tried as SOCKS5 first.
  if (scheme == "socks5" || scheme == "socks") return "socks5h";
  return std::nullopt;
}

std::uint16_t default_port(const std::string& scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return 1080;
}

bool on_loopback(std::string host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr address{};
    return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &address) == 1 &&
           IN6_IS_ADDR_LOOPBACK(&address);
  }
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// The proxy that curl itself takes from the environment for `scheme`, read
// in curl's order.
std::optional<std::string> environment_proxy(const std::string& scheme) {
  std::vector<std::string> names{scheme + "_proxy"};
  if (scheme != "http") {  // curl never reads HTTP_PROXY
    std::string upper = names.front();
    std::ranges::transform(upper, upper.begin(), url::ascii::upper);
    names.push_back(std::move(upper));
  }
  names.insert(names.end(), {"all_proxy", "ALL_PROXY"});
  for (const auto& name : names) {
    const char* value = std::getenv(name.c_str());
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return std::nullopt;
}

bool environment_proxy_is_local(const std::string& scheme) {
  auto text = environment_proxy(scheme);
  if (!text) return true;
  // curl reads an address without a scheme as an HTTP proxy.
  auto parsed = url::parse(text->find("://") == std::string::npos ? "http://" + *text : *text);
  return parsed && parsed->host && on_loopback(*parsed->host);
}

template <typename Value>
bool set(CURL* curl, CURLoption option, Value value) {
  return curl_easy_setopt(curl, option, value) == CURLE_OK;
}

}  // namespace

std::vector<Route> curl_routes(const std::vector<std::string>& answers) {
  std::vector<Route> routes;
  for (const auto& answer : answers) {
    auto parsed = url::parse(answer);
    if (!parsed) continue;
    // Nothing after a direct connection is ever tried.
    if (parsed->scheme == "direct") {
      routes.push_back(direct);
      return routes;
    }
    auto scheme = curl_scheme(parsed->scheme);
    if (!scheme || !parsed->host || parsed->host->empty()) continue;
    // Written out, since curl's default port of a proxy is 1080 whatever
    // its kind.
    std::uint16_t port = parsed->port.value_or(default_port(parsed->scheme));
    routes.push_back(CurlProxy{
        .address = *scheme + "://" + *parsed->host + ":" + std::to_string(port),
        .host = *parsed->host,
        .user = url::percent_decode(parsed->username),
        .password = url::percent_decode(parsed->password),
    });
  }
  if (routes.empty()) routes.push_back(direct);
  return routes;
}

DesktopRoutes::DesktopRoutes(std::vector<Route> routes, std::string scheme, bool under_test)
    : routes_(std::move(routes)), scheme_(std::move(scheme)), under_test_(under_test) {}

model::Result<DesktopRoutes> DesktopRoutes::use(CURL* curl, const url::Url& address,
                                                const std::optional<testing::Overrides>& overrides) {
  platform::proxy::Resolver& resolver =
      overrides && overrides->proxy_resolver != nullptr ? *overrides->proxy_resolver : platform::proxy::desktop();
  // Only where the connection goes: the path and query of a signed address
  // are no business of a proxy auto-configuration script.
  auto answers = resolver.lookup(address.origin() + "/");
  std::vector<Route> routes = answers ? curl_routes(*answers) : std::vector<Route>{direct};
  if (overrides) {
    auto elsewhere =
        std::ranges::find_if(routes, [](const Route& route) { return route && !on_loopback(route->host); });
    if (elsewhere != routes.end()) {
      *elsewhere = direct;
      routes.erase(elsewhere + 1, routes.end());
    }
  }
  DesktopRoutes chosen(std::move(routes), address.scheme, overrides.has_value());
  if (!chosen.apply(curl)) return model::Error::network("curl refused the proxy settings");
  return chosen;
}

CURLcode DesktopRoutes::perform(CURL* curl, const std::function<void()>& start_afresh) {
  CURLcode code = CURLE_OK;
  do {
    start_afresh();
    code = curl_easy_perform(curl);
  } while (code != CURLE_OK && next(curl, code));
  return code;
}

bool DesktopRoutes::next(CURL* curl, CURLcode failure) {
  if (!routes_[current_] || current_ + 1 == routes_.size()) return false;
  long tunnel = 0;
  curl_off_t sent = 0;
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &tunnel);
  bool unreached = failure == CURLE_COULDNT_RESOLVE_PROXY || failure == CURLE_COULDNT_CONNECT ||
                   failure == CURLE_PROXY || (tunnel != 0 && (tunnel < 200 || tunnel > 299));
  // A body streamed from a read callback cannot be read again: once any of
  // it went out, the request stands or falls with this try.
  if (!unreached || curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK || sent != 0) return false;
  ++current_;
  return apply(curl);
}

bool DesktopRoutes::apply(CURL* curl) const {
  const Route& route = routes_[current_];
  // A client used again starts from curl's defaults.
  bool ok = set(curl, CURLOPT_PROXY, nullptr) && set(curl, CURLOPT_PROXYUSERNAME, nullptr) &&
            set(curl, CURLOPT_PROXYPASSWORD, nullptr) && set(curl, CURLOPT_NOPROXY, nullptr) &&
            set(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
  if (route) {
    // The desktop's answer already heeds its own list of hosts reached
    // directly; the environment's list belongs to the environment's proxy.
    ok = ok && set(curl, CURLOPT_PROXY, route->address.c_str()) && set(curl, CURLOPT_NOPROXY, "");
    if (ok && (!route->user.empty() || !route->password.empty())) {
      ok = set(curl, CURLOPT_PROXYUSERNAME, route->user.c_str()) &&
           set(curl, CURLOPT_PROXYPASSWORD, route->password.c_str());
    }
  } else if (under_test_ && !environment_proxy_is_local(scheme_)) {
    ok = ok && set(curl, CURLOPT_NOPROXY, "*");
  }
  return ok;
}

}  // namespace network
