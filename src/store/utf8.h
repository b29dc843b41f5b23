#pragma once

#include <string>
#include <string_view>

namespace store {

// `bytes` as text: each maximal ill-formed subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace store
