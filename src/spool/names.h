#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace spool::detail {

// Whether `name` is one that a capture gives an item and its copy: a
// hyphenated lower-case UUID.
bool is_item_id(std::string_view name);

// The last component of a path as its raw bytes; none for a path that ends
// in "..", is a root or is empty. Trailing separators and "." components do
// not count as components.
std::optional<std::string> last_component(const std::filesystem::path& path);

}  // namespace spool::detail
