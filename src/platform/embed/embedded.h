#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform::embed {

// One file compiled into the program, Brotli-compressed.
struct File {
  std::string_view path;  // from the root, with a leading "/"
  const unsigned char* data;
  std::size_t size;
  std::size_t decoded_size;
};

// A folder of files compiled into the program by the build's embed step,
// with the CSP source expressions ("'sha256-…'") of its scripts.
struct Table {
  std::span<const File> files;
  std::span<const std::string_view> script_digests;
};

// Decompresses the file at `path` into a new buffer on every call; an unknown
// path or data that does not decompress gives none.
std::optional<std::vector<unsigned char>> lookup(const Table& table, std::string_view path);

}  // namespace platform::embed
