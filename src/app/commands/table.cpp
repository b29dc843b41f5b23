#include "app/commands/table.h"

#include <algorithm>

#include "app/commands/application.h"
#include "app/commands/queue.h"

namespace commands {
namespace {

// The commands whose bodies are not part of this build answer so, rather
// than pretend to work. Each row below names `unbuilt` until its body exists.
Reply unbuilt(Host&, Arguments&) { return Reply::failure("This part of Corvanta is not available yet"); }
Staged unbuilt_staged(Host& host, Arguments& args) { return unbuilt(host, args); }

constexpr Command rows[] = {
    {"snapshot", Runs::Inline, unbuilt},
    {"sign_in", Runs::Inline, unbuilt},
    {"sign_out", Runs::Task, unbuilt},
    {"set_autostart", Runs::Inline, unbuilt},
    {"open_web", Runs::Inline, unbuilt},
    {"check_update", Runs::Task, check_update},
    {"install_update", Runs::Inline, unbuilt},
    {"choose_files", Runs::TaskAndPool, nullptr, unbuilt_staged},
    {"accept_drop", Runs::TaskAndPool, nullptr, unbuilt_staged},
    {"retry", Runs::Inline, retry},
    {"cancel", Runs::Inline, cancel},
    {"browse_clients", Runs::Task, unbuilt},
    {"browse_jobs", Runs::Task, unbuilt},
    {"browse_folders", Runs::Task, unbuilt},
    {"browse_files", Runs::Task, unbuilt},
    {"create_folder", Runs::Task, unbuilt},
    {"rename_folder", Runs::Task, unbuilt},
    {"open_for_editing", Runs::Task, unbuilt},
    {"show_edit", Runs::Inline, unbuilt},
    {"finish_editing", Runs::Inline, unbuilt},
    {"save_edit_copy", Runs::Inline, unbuilt},
    {"discard_edit", Runs::Inline, unbuilt},
    {"watch_suggestions", Runs::Inline, unbuilt},
    {"watch_folder", Runs::TaskAndPool, nullptr, unbuilt_staged},
    {"unwatch_folder", Runs::Inline, unbuilt},
    {"file_watched", Runs::TaskAndPool, nullptr, unbuilt_staged},
    {"dismiss_watched", Runs::Inline, unbuilt},
    {"open_watched", Runs::Inline, unbuilt},
};

}  // namespace

std::span<const Command> table() { return rows; }

const Command* find(std::string_view name) {
  const auto found = std::find_if(std::begin(rows), std::end(rows), [&](const Command& c) { return c.name == name; });
  return found == std::end(rows) ? nullptr : found;
}

}  // namespace commands
