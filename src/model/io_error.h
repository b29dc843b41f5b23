#pragma once

#include <filesystem>
#include <string_view>

#include "model/error.h"

namespace model {

// `Error::io` naming what failed on which path, with the system's reason for
// `error_number` (an errno value, taken right after the failing call).
Error io_error(std::string_view action, const std::filesystem::path& path, int error_number);

}  // namespace model
