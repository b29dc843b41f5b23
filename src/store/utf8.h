#pragma once

#include <string>
#include <string_view>

namespace store {

bool is_utf8(std::string_view bytes);
// `bytes` with each maximal ill-formed subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace store
