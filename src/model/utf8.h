#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace model {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_utf8(std::string_view text);
// `text` with each maximal ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);
// The Unicode scalar values of `text`, each maximal ill-formed sequence read
// as U+FFFD; and back.
std::u32string utf8_decode(std::string_view text);
std::string utf8_encode(std::u32string_view text);
// Whether well-formed UTF-8 `text` holds more than `limit` code points;
// nearly every text is decided by its bytes alone.
bool code_points_over(std::string_view text, std::size_t limit);

}  // namespace model
