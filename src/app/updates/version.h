#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updates {

// A semantic version (major.minor.patch, optional pre-release and build).
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::string build;
};

// Reads the whole text strictly: no leading "v", no blanks, no leading zeros
// in numbers.
std::optional<Version> parse_version(std::string_view text);

// Precedence order: the build part is ignored and a pre-release comes before
// its release.
std::strong_ordering precedence(const Version& a, const Version& b);

}  // namespace updates
