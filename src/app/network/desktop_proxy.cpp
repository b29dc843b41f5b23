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

std::optional<CurlProxy> curl_proxy(const std::vector<std::string>& answers) {
  for (const auto& answer : answers) {
    auto parsed = url::parse(answer);
    if (!parsed) continue;
    if (parsed->scheme == "direct") return std::nullopt;
    auto scheme = curl_scheme(parsed->scheme);
    if (!scheme || !parsed->host || parsed->host->empty()) continue;
    // Written out, since curl's default port of a proxy is 1080 whatever
    // its kind.
    std::uint16_t port = parsed->port.value_or(default_port(parsed->scheme));
    return CurlProxy{
        .address = *scheme + "://" + *parsed->host + ":" + std::to_string(port),
        .host = *parsed->host,
        .user = url::percent_decode(parsed->username),
        .password = url::percent_decode(parsed->password),
    };
  }
  return std::nullopt;
}

model::Status use_desktop_proxy(CURL* curl, const url::Url& address, const std::optional<testing::Overrides>& overrides) {
  platform::proxy::Resolver& resolver =
      overrides && overrides->proxy_resolver != nullptr ? *overrides->proxy_resolver : platform::proxy::desktop();
  // Only where the connection goes: the path and query of a signed address
  // are no business of a proxy auto-configuration script.
  auto answers = resolver.lookup(address.origin() + "/");
  std::optional<CurlProxy> proxy = answers ? curl_proxy(*answers) : std::nullopt;
  if (proxy && overrides && !on_loopback(proxy->host)) proxy.reset();

  // A client used again starts from curl's defaults.
  bool ok = set(curl, CURLOPT_PROXY, nullptr) && set(curl, CURLOPT_PROXYUSERNAME, nullptr) &&
            set(curl, CURLOPT_PROXYPASSWORD, nullptr) && set(curl, CURLOPT_NOPROXY, nullptr) &&
            set(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
  if (proxy) {
    // The desktop's answer already heeds its own list of hosts reached
    // directly; the environment's list belongs to the environment's proxy.
    ok = ok && set(curl, CURLOPT_PROXY, proxy->address.c_str()) && set(curl, CURLOPT_NOPROXY, "");
    if (ok && (!proxy->user.empty() || !proxy->password.empty())) {
      ok = set(curl, CURLOPT_PROXYUSERNAME, proxy->user.c_str()) &&
           set(curl, CURLOPT_PROXYPASSWORD, proxy->password.c_str());
    }
  } else if (overrides && !environment_proxy_is_local(address.scheme)) {
    ok = ok && set(curl, CURLOPT_NOPROXY, "*");
  }
  if (!ok) return model::Error::network("curl refused the proxy settings");
  return {};
}

}  // namespace network
