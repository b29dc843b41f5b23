#pragma once

#include <glib.h>

namespace platform::webview {

// Runs `function(data)` on the thread that runs the default main loop, then
// `done(data)` there. Called from inside that loop it runs at once; from any
// other thread, or before the loop runs, it waits for the loop: GLib's own
// invoke would run it on a caller that can take the idle default context,
// which is a background thread while the loop has not started or has ended.
void on_main_thread(GSourceFunc function, gpointer data, GDestroyNotify done);

}  // namespace platform::webview
