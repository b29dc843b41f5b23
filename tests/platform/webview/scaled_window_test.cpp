// A window on a screen at twice the scale: the page reads the factor and
// gets file-drag positions in physical pixels, which it divides by it.
#include <gtest/gtest.h>

#include <memory>

#include <optional>

#include "config/grants.h"
#include "config/window.h"
#include "embedded/probe_page.h"
#include "platform/webview/window.h"
#include "support/kept_window.h"

// Last: X11's headers define macros that clash with the ones above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using platform::webview::Reply;
using platform::webview::Window;
using platform::webview::WindowHandlers;
using platform::webview::WindowSettings;

// It is run again and again until the page answers: it does nothing before the bridge exists, and
// the flag on the window object stops a second registration. "ready" is sent only after the
// listener is in place and the factor is known, so a drag started on "ready" can't come too early.
constexpr const char* listen_for_drags = R"js(
  if (!window.listeningForDrags && window.__corvanta) {
    window.listeningForDrags = true;
    window.__corvanta.listen("shell:drag-over", (payload) => window.__corvanta.invoke("dragged", payload))
      .then(() => window.__corvanta.scaleFactor())
      .then((scale) => window.__corvanta.invoke("ready", { scale }));
  }
)js";

// The command handler fills this while the main loop runs and the test reads it afterwards. An
// empty optional means that the message never came.
struct ScaledRun {
  Window* window = nullptr;
  std::optional<nlohmann::json> ready;
  std::optional<nlohmann::json> dragged;
};

gboolean prepare_page(gpointer data) {
  auto* run = static_cast<ScaledRun*>(data);
  if (run->ready) return G_SOURCE_REMOVE;
  run->window->run_script(listen_for_drags);
  return G_SOURCE_CONTINUE;
}

// Plays a drag by emitting GTK's signal directly on each visible toplevel, so neither a pointer
// nor a second program is needed.
gboolean drag_over_window(gpointer) {
  GList* toplevels = gtk_window_list_toplevels();
  GdkDragContext* drag = GDK_DRAG_CONTEXT(g_object_new(GDK_TYPE_X11_DRAG_CONTEXT, nullptr));
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    gboolean handled = FALSE;
    if (gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      // The first motion enters, the next one moves over the window.
      g_signal_emit_by_name(item->data, "drag-motion", drag, 10, 10, GDK_CURRENT_TIME, &handled);
      g_signal_emit_by_name(item->data, "drag-motion", drag, 120, 45, GDK_CURRENT_TIME, &handled);
    }
  }
  g_object_unref(drag);
  // The list belongs to the caller but the windows in it do not, so only the list is freed.
  g_list_free(toplevels);
  return G_SOURCE_REMOVE;
}

// The flag tells the test that this source has already removed itself.
gboolean give_up(gpointer data) {
  *static_cast<bool*>(data) = true;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

TEST(ScaledWindowTest, DragPositionsReachThePageInPhysicalPixels) {
  // GDK takes the scale from the environment when it opens the display, so this must come before
  // gtk_init_check.
  g_setenv("GDK_SCALE", "2", TRUE);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  ScaledRun run;
  WindowSettings settings;
  settings.label = config::window_label;
  settings.title = "scaled";
  settings.width = 400;
  settings.height = 300;
  settings.files = &embedded::probe_page();
  settings.scheme = config::page_scheme;
  settings.start = config::page_start;
  settings.content_security_policy = config::content_security_policy;
  settings.grants = {config::grants_window,
                     {config::granted_shell_commands.begin(), config::granted_shell_commands.end()}};
  WindowHandlers handlers;
  handlers.command = [&run](std::string command, nlohmann::json args, Reply reply) {
    reply.value(nullptr);  // the probe page's own calls get an empty answer
    if (command == "ready" && !run.ready) {
      run.ready = args;
      // Queued rather than called, so that the drag starts after this handler has returned to the
      // loop.
      g_idle_add(drag_over_window, nullptr);
    } else if (command == "dragged" && !run.dragged) {
      run.dragged = args;
      gtk_main_quit();
    }
  };
  run.window = test_support::kept(std::make_unique<Window>(settings, handlers));
  run.window->show();
  g_timeout_add(100, prepare_page, &run);
  bool gave_up = false;
  const guint guard = g_timeout_add_seconds(60, give_up, &gave_up);
  gtk_main();
  // Once give_up has run, its id is no longer valid, and GLib would complain about removing it
  // again.
  if (!gave_up) g_source_remove(guard);

  ASSERT_TRUE(run.ready) << "the page never listened";
  EXPECT_EQ((*run.ready)["scale"], 2);
  ASSERT_TRUE(run.dragged) << "no drag reached the page";
  // The motion at 120, 45 in logical pixels becomes 240, 90 at scale 2. Only the first "dragged"
  // is kept, so a report of the entering motion, 20, 20, would fail here.
  EXPECT_EQ((*run.dragged)["position"], nlohmann::json({{"x", 240}, {"y", 90}}));
}

}  // namespace
