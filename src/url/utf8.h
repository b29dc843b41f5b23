#pragma once

#include <string>
#include <string_view>

namespace url {

bool valid_utf8(std::string_view text);
// `text` with each ill-formed UTF-8 sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view text);

}  // namespace url
