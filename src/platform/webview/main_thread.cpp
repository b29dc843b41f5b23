/*
 * Runs a callback at once on the thread that owns the default main context, and otherwise queues
 * it there.
 */
#include "platform/webview/main_thread.h"

namespace platform::webview {

void on_main_thread(GSourceFunc function, gpointer data, GDestroyNotify done) {
  if (g_main_context_is_owner(g_main_context_default())) {
    function(data);
    if (done != nullptr) done(data);
    return;
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, function, data, done);
}

}  // namespace platform::webview
