#pragma once

#include <filesystem>

namespace testbed {

// The user's hand dropping files from a file manager onto the main window.
// On SIGUSR2 the program takes the drop the test left in `file` (and
// removes it): JSON {"paths": [...], "x": ..., "y": ...}, the files' paths
// and a position in the page's CSS pixels. The window then gets what the
// desktop's drag and drop gives it: the pointer moves over it, and the
// files arrive there as a "text/uri-list". Call before the main loop runs.
void drop_on_signal(std::filesystem::path file);

}  // namespace testbed
