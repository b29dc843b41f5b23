#pragma once

#include <string>

#include "model/error.h"

namespace app {

class Application;

// Services every module may call, from any thread; none reports a failure.

// Shows the main window, un-minimises it and gives it the focus.
void show(Application& app);
// One desktop notification with a title and a body.
void notify(Application& app, const std::string& title, const std::string& body);
// Appends one line to the failure log ("corvanta.log" in the log folder).
void log_failure(Application& app, const std::string& label, const model::Error& error);

// The events the page takes.
// "desktop:changed": the page fetches the snapshot again.
void emit_changed(Application& app);
// "desktop:settings": the page opens its settings view.
void emit_settings(Application& app);
// "desktop:sign-in-failed" with the failure's display text.
void emit_sign_in_failed(Application& app, const std::string& text);

}  // namespace app
