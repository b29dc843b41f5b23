#pragma once

#include <filesystem>

#include "model/result.h"

namespace platform::reveal {

// Asks the file manager to show `path` selected in its folder, through the
// session bus's org.freedesktop.FileManager1 ShowItems call; when no file
// manager answers it, the folder is opened in its default program instead.
// The bus is reached asynchronously: the call returns at once and the
// answer is handled by the calling thread's main context (the main loop's,
// on the main thread), so the loop never waits on D-Bus. Only a path that
// cannot be written as a URI fails here.
model::Status show_item(const std::filesystem::path& path);

}  // namespace platform::reveal
