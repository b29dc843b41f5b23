#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/commands/arguments.h"
#include "app/commands/reply.h"
#include "app/commands/table.h"
#include "model/account.h"
#include "model/destination.h"
#include "model/result.h"

// The watched folders of the signed-in account and the PDFs waiting in them.
namespace commands {

class Host;

// The folders offered for watching, as the page's JSON list: [{"path", "label"}].
model::Result<std::string> watch_suggestions(Host& host);
// Stops watching every entry of that path; the folder and its files stay.
model::Status unwatch_folder(Host& host, const std::filesystem::path& path);
// Queues the waiting PDF `id` for `destination`, which the caller checked;
// for the pool for blocking work.
model::Status file_watched(Host& host, const model::Account& account, const std::string& id,
                           const model::Destination& destination);
model::Status dismiss_watched(Host& host, const std::string& id);
// Opens the PDF in its default program, whatever its state.
model::Status open_watched(Host& host, const std::string& id);

// The page's commands over the functions above.
Reply watch_suggestions(Host& host, Arguments& args);
// Adds the suggested folder (made when missing) or, without one, the folder
// the user picks in the chooser; a cancelled chooser changes nothing.
Staged watch_folder(Host& host, Arguments& args);
Reply unwatch_folder(Host& host, Arguments& args);
Staged file_watched(Host& host, Arguments& args);
Reply dismiss_watched(Host& host, Arguments& args);
Reply open_watched(Host& host, Arguments& args);

}  // namespace commands
