/*
 * Thin wrappers that pass a request on to the application's shell or its failure log, so that
 * callers need to know neither the event names nor the log folder; events without data carry a
 * null payload.
 */
#include "app/app/services.h"

#include "app/app/application.h"
#include "app/app/events.h"
#include "app/app/failure_log.h"

namespace app {

void show(Application& app) { app.shell().show(); }

void notify(Application& app, const std::string& title, const std::string& body) { app.shell().notify(title, body); }

void log_failure(Application& app, const std::string& label, const model::Error& error) {
  failure_log::record(app.folders().logs, label, error);
}

void emit_changed(Application& app) { app.shell().emit(events::changed, nullptr); }

void emit_settings(Application& app) { app.shell().emit(events::settings, nullptr); }

void emit_sign_in_failed(Application& app, const std::string& text) {
  app.shell().emit(events::sign_in_failed, text);
}

}  // namespace app
