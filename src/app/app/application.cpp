/*
 * Holds the parts that handlers and tasks share and guards the late arrival of the state: `manage`
 * publishes it once, `state` hands it out from then on, and either call out of turn aborts the
 * process.
 */
#include "app/app/application.h"

#include <cstdio>
#include <cstdlib>

namespace app {

Application::Application(Shell& shell, Runtime& runtime, Folders folders, std::vector<std::string> arguments,
                         Hooks hooks)
    : shell_(shell),
      runtime_(runtime),
      folders_(std::move(folders)),
      arguments_(std::move(arguments)),
      hooks_(std::move(hooks)) {}

AppState& Application::state() const {
  AppState* state = state_.load();
  if (state == nullptr) {
    std::fputs("The application state was used before the set-up made it\n", stderr);
    std::abort();
  }
  return *state;
}

void Application::manage(std::unique_ptr<AppState> state) {
  if (state_.load() != nullptr) {
    std::fputs("The application state was made twice\n", stderr);
    std::abort();
  }
  // The owner is filled before the atomic pointer is stored, so a thread that sees the pointer set
  // sees a finished state.
  owned_state_ = std::move(state);
  state_.store(owned_state_.get());
}

}  // namespace app
