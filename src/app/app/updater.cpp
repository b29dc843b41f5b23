/*
 * Ties the update code to this application. The loop and the install at exit share one context,
 * built by whichever asks first; its callbacks hold the application by reference, so the
 * application must outlive it.
 */
#include "app/app/updater.h"

#include <algorithm>

#include "app/app/application.h"
#include "app/app/handlers.h"
#include "app/app/services.h"
#include "app/app/state.h"
#include "app/updates/loop.h"

namespace app {

Updater::Updater(updates::Installation installation) : installation_(std::move(installation)) {
  auto& arguments = installation_.arguments;
  // The program path comes first and is never a link.
  if (arguments.size() < 2) return;
  // The size check above makes `begin() + 1` valid, and starting there keeps the program path
  // whatever it looks like.
  arguments.erase(std::remove_if(arguments.begin() + 1, arguments.end(), is_program_link), arguments.end());
}

const updates::Context& Updater::context(Application& app) {
  std::call_once(made_, [&] {
    context_.emplace(updates::Context{
        .ready_update = app.state().ready_update(),
        .config = updates::Config::built_in(),
        .installation = installation_,
        .changed = [&app] { emit_changed(app); },
        .notify = [&app](const std::string& title, const std::string& body) { notify(app, title, body); },
        .log_failure = [&app](const model::Error& error) { log_failure(app, "update", error); },
    });
  });
  return *context_;
}

void Updater::run(Application& app) {
  updates::run(context(app), updates::steady_wait(app.runtime().own_thread().get_executor()));
}

void Updater::install_at_exit(Application& app) {
  // The context refers to a slot inside the state, and a set-up that failed early never made one.
  if (!app.has_state()) return;
  (void)updates::install(context(app));
}

}  // namespace app
