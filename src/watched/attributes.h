#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

struct stat;

namespace watched {

// What the folder scan and filing compare of a file.
struct Attributes {
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // nanoseconds since the Unix epoch; 0 before it
  bool regular = false;
};

enum class Links { Follow, Keep };

// None when the attributes cannot be read.
std::optional<Attributes> attributes(const std::filesystem::path& path, Links links);

Attributes attributes_of(const struct stat& info);

}  // namespace watched
