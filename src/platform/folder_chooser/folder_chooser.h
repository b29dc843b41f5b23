#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "model/result.h"

namespace platform::folder_chooser {

// The folder the user chose: a local path when the chooser can give one,
// else the URI it answered (a folder of a remote location, say).
using Chosen = std::variant<std::filesystem::path, std::string>;

// Shows the desktop's native chooser for one folder (no title, no starting
// folder, no filter, no parent window) and waits for the user; none when
// cancelled. Must be called off the main thread while the main loop runs:
// the dialog lives on the main thread and this thread waits for its answer.
// Called from the main loop itself it fails at once rather than wait for
// ever.
model::Result<std::optional<Chosen>> choose();

}  // namespace platform::folder_chooser
