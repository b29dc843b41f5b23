/*
 * Builds the context through which the sign-in code reaches this application's state, services and
 * opener. Its callbacks hold the application and its state by reference, so both must outlive the
 * context and any work that still uses it.
 */
#include "app/app/sign_in.h"

#include <chrono>

#include "app/app/application.h"
#include "app/app/services.h"
#include "platform/opener/opener.h"

namespace app {

identity::Context sign_in_context(Application& app) { return sign_in_context(app, platform::opener::desktop()); }

identity::Context sign_in_context(Application& app, platform::opener::Opener& opener) {
  AppState& state = app.state();
  return identity::Context{
      .store = state.store(),
      .pending = state.pending_sign_in(),
      .set_account =
          [&state](const model::Account& account, const std::function<model::Status()>& write) {
            // Goes through the state's turn for sign-ins, so this write never interleaves with a
            // sign-out that holds the same turn.
            return state.sign_in(account, write);
          },
      .emit_changed = [&app] { emit_changed(app); },
      .emit_sign_in_failed = [&app](const std::string& text) { emit_sign_in_failed(app, text); },
      .log_failure = [&app](const std::string& label, const model::Error& error) { log_failure(app, label, error); },
      .show = [&app] { show(app); },
      .opener = opener,
      .now = [] { return std::chrono::steady_clock::now(); },
  };
}

void complete_sign_in(Application& app, const std::string& link) {
  identity::complete_sign_in(sign_in_context(app), link);
}

}  // namespace app
