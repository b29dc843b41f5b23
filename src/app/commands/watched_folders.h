#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/destination.h"
#include "model/result.h"

namespace app {
class Application;
}

// The watched folders of the signed-in account and the PDFs waiting in them.
namespace commands {

// The folders offered for watching, as the page's JSON list.
model::Result<nlohmann::json> watch_suggestions(app::Application& app);
// Adds the suggested folder (made when missing) or, without one, the folder
// the user picks in the chooser; a cancelled chooser changes nothing. It
// waits for the user and copies nothing on the main thread: run it on the
// pool for blocking work.
model::Status watch_folder(app::Application& app, const std::optional<std::filesystem::path>& suggested);
// Stops watching every entry of that path; the folder and its files stay.
model::Status unwatch_folder(app::Application& app, const std::filesystem::path& path);
// Queues the waiting PDF `id` for `destination`; for the pool for blocking work.
model::Status file_watched(app::Application& app, const std::string& id, const model::Destination& destination);
model::Status dismiss_watched(app::Application& app, const std::string& id);
// Opens the PDF in its default program, whatever its state.
model::Status open_watched(app::Application& app, const std::string& id);

// The local path of a "file" URI (RFC 8089): no host or "localhost", and
// percent-decoded segments that hold no "/" and no NUL; none otherwise.
std::optional<std::filesystem::path> local_path_of(std::string_view uri);

}  // namespace commands
