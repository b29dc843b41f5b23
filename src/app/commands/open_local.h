#pragma once

#include <filesystem>

#include "model/result.h"

namespace app {
class Application;
}

namespace commands {

// Opens a local file in the program the desktop chose for its type. Any
// failure is "No app on this computer opens this file type".
model::Status open_local(app::Application& app, const std::filesystem::path& path);

}  // namespace commands
