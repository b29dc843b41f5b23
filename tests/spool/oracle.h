#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"

// Expected values computed apart from the code under test: OpenSSL's one-shot
// SHA-256 and its own base64 encoder.
namespace spool_test {

std::string sha256_base64(std::string_view bytes);
// Bytes that differ from part to part, so a digest of the wrong slice shows.
std::string patterned_bytes(std::uint64_t size);
void write_file(const std::filesystem::path& path, std::string_view bytes);
using test_support::read_file;
// The names of every entry below `folder`, or none when it does not exist.
std::vector<std::string> entries_below(const std::filesystem::path& folder);

}  // namespace spool_test
