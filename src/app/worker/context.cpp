#include "app/worker/context.h"

#include "app/app/application.h"
#include "app/app/services.h"
#include "watched/wall_clock.h"

namespace worker {

Context context_of(app::Application& app) {
  return Context{
      .account = [&app] { return app.state().account(); },
      .notify = [&app](const std::string& title, const std::string& body) { app::notify(app, title, body); },
      .changed = [&app] { app::emit_changed(app); },
      .wall_clock = watched::system_seconds,
      .in_background =
          [&app](std::function<void()> job) {
            // With no thread to spare the worker does the job itself rather
            // than leave it undone.
            if (!app.runtime().spawn_blocking(job)) job();
          },
  };
}

}  // namespace worker
