#pragma once

#include <filesystem>

#include "model/result.h"

namespace commands {

class Host;

// Opens a local file in the program the desktop chose for its type. Any
// failure is "No app on this computer opens this file type".
model::Status open_local(Host& host, const std::filesystem::path& path);

}  // namespace commands
