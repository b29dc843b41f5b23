#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace model {

// A random version 4 UUID, hyphenated lower case (36 characters).
std::string new_uuid();
// Accepts 32 hex digits, 8-4-4-4-12, that form in braces, and the
// "urn:uuid:" form; digits in either case.
std::optional<std::array<std::uint8_t, 16>> parse_uuid(std::string_view text);
inline bool is_uuid(std::string_view text) { return parse_uuid(text).has_value(); }

}  // namespace model
