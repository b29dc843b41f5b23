#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url {

// Parses the host of an authority into its serialised form: for special
// schemes a lower-case ASCII domain, a dotted IPv4 address or a bracketed
// IPv6 address; for other schemes an opaque host. None on failure.
std::optional<std::string> parse_host(std::string_view input, bool special);

}  // namespace url
