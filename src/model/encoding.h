#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace model {

// Standard base64 with padding.
std::string base64(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);
// Lowercase hexadecimal, first byte first.
std::string hex(std::span<const std::uint8_t> bytes);

}  // namespace model
