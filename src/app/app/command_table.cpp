/*
 * Pairs each command name the page may call with the place it runs and the function that answers
 * it. The rows are constant data handed out as a span, so looking up a name and choosing a thread
 * are left to the reader of the table.
 */
#include "app/app/command_table.h"

#include <string>

namespace app {
namespace {

// The commands whose bodies are not part of this build answer so, rather
// than pretend to work. Each row below names `unbuilt` until its body exists.
Reply unbuilt(Application&, const nlohmann::json&) {
  return Failure{"This part of Corvanta is not available yet"};
}

// Each row follows the field order of `Command`: name, place, body. The array takes its length
// from its rows, so a new row reaches callers without a count to change here.
constexpr Command table[] = {
    {"snapshot", Runs::Inline, unbuilt},
    {"sign_in", Runs::Inline, unbuilt},
    {"sign_out", Runs::Task, unbuilt},
    {"set_autostart", Runs::Inline, unbuilt},
    {"open_web", Runs::Inline, unbuilt},
    {"check_update", Runs::Task, unbuilt},
    {"install_update", Runs::Inline, unbuilt},
    {"choose_files", Runs::Task, unbuilt},
    {"accept_drop", Runs::Task, unbuilt},
    {"retry", Runs::Inline, unbuilt},
    {"cancel", Runs::Inline, unbuilt},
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
    {"watch_folder", Runs::Task, unbuilt},
    {"unwatch_folder", Runs::Inline, unbuilt},
    {"file_watched", Runs::Task, unbuilt},
    {"dismiss_watched", Runs::Inline, unbuilt},
    {"open_watched", Runs::Inline, unbuilt},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const Command> command_table() { return table; }

}  // namespace app
