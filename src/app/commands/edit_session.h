#pragma once

#include <string>

#include "app/commands/arguments.h"
#include "app/commands/reply.h"
#include "app/commands/table.h"
#include "model/result.h"

// The user's actions on one editing copy, by its session id. Each acts for
// the signed-in account and, once its change is stored, tells the page.
namespace commands {

class Host;

// Shows the copy selected in the file manager; the copy is not changed.
model::Status show_edit(Host& host, const std::string& id);
// Ends the edit, or marks it to end once its last change is saved.
model::Status finish_editing(Host& host, const std::string& id);
// Queues refused changes as a new file beside the original and ends the edit.
model::Status save_edit_copy(Host& host, const std::string& id);
// Throws the copy away and asks for its pending upload to be cancelled.
model::Status discard_edit(Host& host, const std::string& id);

// The page's commands over the functions above. Finishing and saving a copy
// may hash and copy the local file, so they run on the pool for blocking
// work.
Reply show_edit(Host& host, Arguments& args);
Staged finish_editing(Host& host, Arguments& args);
Staged save_edit_copy(Host& host, Arguments& args);
Reply discard_edit(Host& host, Arguments& args);

}  // namespace commands
