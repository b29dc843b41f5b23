#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace spool::detail {

// The last component of a path as its raw bytes; none for a path that ends
// in "..", is a root or is empty. Trailing separators and "." components do
// not count as components.
std::optional<std::string> last_component(const std::filesystem::path& path);

}  // namespace spool::detail
