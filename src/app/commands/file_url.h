#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace commands {

// The local path a file address names: scheme "file" (any letter case), no
// host or the host "localhost", and a path, percent-decoded. None for any
// other address.
std::optional<std::filesystem::path> local_path_of(std::string_view address);

}  // namespace commands
