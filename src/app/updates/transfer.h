#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace updates {

struct Response {
  long status = 0;
  std::vector<std::uint8_t> body;
};

// HTTPS only, unless a test serves plain HTTP on loopback.
enum class Schemes { https, http_and_https };

// Whether `url` is an absolute address with a host and an allowed scheme.
bool valid_address(const std::string& url, Schemes schemes);

// One GET, following no redirect, with the system's trust store and the
// proxy that the desktop names for `url` (else the one the environment
// names). None when the transfer fails or the body grows past `body_limit`
// bytes (the transfer stops there).
std::optional<Response> get(const std::string& url, Schemes schemes, std::size_t body_limit);

}  // namespace updates
