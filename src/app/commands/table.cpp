#include "app/commands/table.h"

#include <algorithm>

#include "app/commands/account.h"
#include "app/commands/adding_files.h"
#include "app/commands/application.h"
#include "app/commands/queue.h"
#include "app/commands/snapshot.h"

namespace commands {
namespace {

// The commands whose bodies are not part of this build answer so, rather
// than pretend to work. Each row below names `unbuilt` until its body exists.
Reply unbuilt(Host&, Arguments&) { return Reply::failure("This part of Corvanta is not available yet"); }
Staged unbuilt_staged(Host& host, Arguments& args) { return unbuilt(host, args); }

constexpr Command rows[] = {
    {"snapshot", Runs::Inline, snapshot},
    {"sign_in", Runs::Inline, sign_in},
    {"sign_out", Runs::Task, sign_out},
    {"set_autostart", Runs::Inline, set_autostart},
    {"open_web", Runs::Inline, open_web},
    {"check_update", Runs::Task, check_update},
    {"install_update", Runs::Inline, install_update},
    {"choose_files", Runs::TaskAndPool, nullptr, choose_files},
    {"accept_drop", Runs::TaskAndPool, nullptr, accept_drop},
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
