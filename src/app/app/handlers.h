#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/app/shell.h"

namespace app {

class Application;

// Events of the main window.
struct CloseRequested {};
struct FilesDropped {
  std::vector<std::filesystem::path> paths;
};
using WindowEvent = std::variant<CloseRequested, FilesDropped>;

// The menu-bar menu, in order: "open", "settings", "quit".
const std::vector<MenuItem>& menu_items();

// Shows the keep-running hint unless "close_hint_shown" reads true.
void explain_close(Application& app);
// A click on a menu item, by its id; unknown ids do nothing.
void on_menu_event(Application& app, std::string_view id);
// Closing hides the window (the program keeps running); drops are recorded.
void on_window_event(Application& app, const WindowEvent& event);
// Events of the event loop. Linux has no reopen request: a later launch
// brings the window forward instead (`on_second_instance`).
enum class RunEvent { Exit };
// Exit: the event loop has ended; runs the exit-time hook before the process
// leaves with the exit code asked for.
void on_run_event(Application& app, RunEvent event);
// A later launch handed over its arguments: each link of the program's
// scheme goes to `on_open_url`; the window is shown in any case.
void on_second_instance(Application& app, const std::vector<std::string>& arguments,
                        const std::string& working_directory);
// A link of the program's scheme: starts one sign-in task for it; with no
// thread to run it, the sign-in fails at once, logged and told to the page.
void on_open_url(Application& app, const std::string& link);

// Whether `argument` is a link of the program's scheme with something after
// the scheme (compared without regard to letter case).
bool is_program_link(std::string_view argument);

}  // namespace app
