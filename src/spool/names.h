#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace spool::detail {

// The last component of a path as its raw bytes; none for a path that ends
// in "..", is a root or is empty. Trailing separators and "." components do
// not count as components.
std::optional<std::string> last_component(const std::filesystem::path& path);

bool valid_utf8(std::string_view text);

}  // namespace spool::detail
