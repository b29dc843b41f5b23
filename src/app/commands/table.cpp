/*
 * Holds the fixed list of commands the page may call, each with its name, where it runs and the
 * function that does it. `invoke` finds a row by name and then picks the function to call from the
 * row's `Runs` value alone. The rows are constant and shared by all threads without a lock.
 */
#include "app/commands/table.h"

#include <algorithm>

#include "app/commands/account.h"
#include "app/commands/adding_files.h"
#include "app/commands/application.h"
#include "app/commands/browse.h"
#include "app/commands/edit_session.h"
#include "app/commands/open_for_editing.h"
#include "app/commands/queue.h"
#include "app/commands/snapshot.h"
#include "app/commands/watched_folders.h"

namespace commands {
namespace {

// A TaskAndPool row leaves `body` null and fills `staged`; the others fill `body` only. The
// handler calls the one its `Runs` value implies without a null check, so changing a row's kind
// means moving its function too. Where a name is overloaded, as `open_for_editing` is, the field's
// type picks the overload taking `Arguments`.
constexpr Command rows[] = {
    // Its store reads and its answer of a long history's size stay off the
    // main loop, and a flood of calls builds and holds one at a time.
    {"snapshot", Runs::Shared, snapshot},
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
    {"browse_clients", Runs::Task, browse_clients},
    {"browse_jobs", Runs::Task, browse_jobs},
    {"browse_folders", Runs::Task, browse_folders},
    {"browse_files", Runs::Task, browse_files},
    {"create_folder", Runs::Task, create_folder},
    {"rename_folder", Runs::Task, rename_folder},
    {"open_for_editing", Runs::Task, open_for_editing},
    {"show_edit", Runs::Inline, show_edit},
    {"finish_editing", Runs::TaskAndPool, nullptr, finish_editing},
    {"save_edit_copy", Runs::TaskAndPool, nullptr, save_edit_copy},
    {"discard_edit", Runs::Inline, discard_edit},
    {"watch_suggestions", Runs::Inline, watch_suggestions},
    {"watch_folder", Runs::TaskAndPool, nullptr, watch_folder},
    {"unwatch_folder", Runs::Inline, unwatch_folder},
    {"file_watched", Runs::TaskAndPool, nullptr, file_watched},
    {"dismiss_watched", Runs::Inline, dismiss_watched},
    {"open_watched", Runs::Inline, open_watched},
};

}  // namespace

// The span views the static rows, so it stays valid for the whole program.
std::span<const Command> table() { return rows; }

const Command* find(std::string_view name) {
  // Compared byte for byte: "retry" is found, "Retry" and "retry " are not.
  const auto found = std::find_if(std::begin(rows), std::end(rows), [&](const Command& c) { return c.name == name; });
  // Points into the static rows, so `invoke` can carry it into a task that runs after it has
  // returned.
  return found == std::end(rows) ? nullptr : found;
}

}  // namespace commands
