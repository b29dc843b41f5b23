/*
 * Adapts the running application to the interface the commands are written against. Account,
 * store, sign-in turn and dropped paths are forwarded to the `AppState`, work to the runtime's
 * lanes, and update calls to the update functions with a context from the updater. The state is
 * fetched anew on each call that needs it, so the host can be built before the state exists.
 */
#include "app/app/command_host.h"

#include "app/app/services.h"
#include "app/app/sign_in.h"
#include "app/updates/updates.h"
#include "config/identity.h"

namespace app {

CommandHost::CommandHost(Application& app, commands::Desktop& desktop, Updater& updater)
    : app_(app), desktop_(desktop), updater_(updater), opener_(desktop) {}

const store::Store& CommandHost::store() { return app_.state().store(); }

model::Result<model::Account> CommandHost::account() { return app_.state().account(); }

void CommandHost::clear_account() { app_.state().set_account(std::nullopt); }

std::unique_lock<std::mutex> CommandHost::sign_in_turn() { return app_.state().sign_in_turn(); }

bool CommandHost::take_dropped(const std::vector<std::filesystem::path>& paths) {
  return app_.state().take_dropped(paths);
}

// The opener handed over wraps `desktop_`, so the sign-in address takes the same way out as
// `open_address`.
model::Status CommandHost::begin_sign_in(std::string_view typed) {
  return identity::begin(sign_in_context(app_, opener_), typed);
}

std::string CommandHost::version() { return config::version; }

std::optional<std::string> CommandHost::waiting_update() { return updates::waiting(app_.state().ready_update()); }

model::Result<std::optional<std::string>> CommandHost::fetch_update() {
  return updates::fetch(updater_.context(app_));
}

model::Result<bool> CommandHost::install_update() { return updates::install(updater_.context(app_)); }

void CommandHost::log_failure(const std::string& label, const model::Error& error) {
  // The qualifier is needed: inside the class the plain name finds this member, which hides the
  // free function.
  app::log_failure(app_, label, error);
}

void CommandHost::spawn(std::function<void()> task) { app_.runtime().spawn(std::move(task)); }

bool CommandHost::spawn_blocking(std::function<void()> job) {
  return app_.runtime().spawn_blocking(std::move(job));
}

bool CommandHost::spawn_network(std::function<void()> job, std::function<void()> late) {
  return app_.runtime().spawn_network(std::move(job), std::move(late));
}

bool CommandHost::spawn_dialog(std::function<void()> job) { return app_.runtime().spawn_dialog(std::move(job)); }

// Only a successful reply becomes a `Value`; a failed one keeps its text as a `Failure`, which is
// how the shell tells the two apart.
Reply shell_reply(commands::Reply reply) {
  if (reply.ok()) return Value{reply.shared_text()};
  return Failure{reply.text()};
}

}  // namespace app
