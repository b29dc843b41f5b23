#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform::embed {

// The content security policy served with an embedded HTML page: the
// configured policy whose "script-src" gets "'self'" (unless present) and
// then the page's script digests; a policy without "script-src" gains one.
// Without digests the configured policy is served as it is.
std::string served_policy(std::string_view configured, std::span<const std::string_view> script_digests);

}  // namespace platform::embed
