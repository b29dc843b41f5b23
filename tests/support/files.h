#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// The whole content of the file at `path`, byte for byte; empty when it
// cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace test_support
