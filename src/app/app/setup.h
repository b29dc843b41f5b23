#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/error.h"

namespace app {

class Application;

// The set-up hook, run once on the main thread after the main window exists:
// opens the store in the data folder, restores the signed-in account from
// "active_account", makes the `AppState`, hides the window for
// "--background", puts the menu-bar icon in place and starts the background
// tasks. Gives the failure text that stops the start, or none.
std::optional<std::string> setup(Application& app);

// Whether the window starts hidden: some argument, the program path
// included, is exactly "--background".
bool starts_hidden(const std::vector<std::string>& arguments);

// The text that reports a failed start: the error's text and its causes.
std::string failure_text(const model::Error& error);

}  // namespace app
