#pragma once

#include <string>

#include "model/result.h"

namespace app {
class Application;
}

// The user's actions on one editing copy, by its session id. Each acts for
// the signed-in account and, once its change is stored, tells the page.
namespace commands {

// Shows the copy selected in the file manager; the copy is not changed.
model::Status show_edit(app::Application& app, const std::string& id);
// Ends the edit, or marks it to end once its last change is saved.
model::Status finish_editing(app::Application& app, const std::string& id);
// Queues refused changes as a new file beside the original and ends the edit.
model::Status save_edit_copy(app::Application& app, const std::string& id);
// Throws the copy away and asks for its pending upload to be cancelled.
model::Status discard_edit(app::Application& app, const std::string& id);

}  // namespace commands
