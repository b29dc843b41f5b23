// The page's drag regions move the window only while the press that began
// the drag is held. A quick click (a touchpad tap) is over before the page's
// drag command arrives; starting a move then would leave the window
// following the pointer. Real pointer events through XTest, so that the
// window shell sees them as a user's.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <utility>

#include "config/grants.h"
#include "config/window.h"
#include "embedded/probe_page.h"
#include "platform/webview/window.h"
#include "support/kept_window.h"

// Last: X11's headers define macros that clash with the ones above.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using platform::webview::Reply;
using platform::webview::Window;
using platform::webview::WindowHandlers;
using platform::webview::WindowSettings;

constexpr int width = 400;
constexpr int height = 300;
// How far the pointer moves after each press.
constexpr int move_x = 60;
constexpr int move_y = 40;

// A drag region over the whole page, and a report of every press after the
// bridge's own handler has sent its drag command.
constexpr const char* prepare_page = R"js(
  if (!window.dragRegion && window.__corvanta) {
    window.dragRegion = document.createElement("div");
    window.dragRegion.setAttribute("data-window-drag", "");
    window.dragRegion.style.cssText = "position: fixed; inset: 0";
    document.body.append(window.dragRegion);
    document.addEventListener("mousedown", () => window.__corvanta.invoke("pressed", {}));
    window.__corvanta.invoke("ready", {});
  }
)js";

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

void PrintTo(const Point& point, std::ostream* out) { *out << "(" << point.x << ", " << point.y << ")"; }

enum class Step { loading, tapped, held, done };

struct DragRun {
  Window* window = nullptr;
  Step step = Step::loading;
  Point before_tap;
  std::optional<Point> after_tap;
  Point before_hold;
  std::optional<Point> after_hold;
  int looks_left = 0;
};

Display* display() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

GdkWindow* shown_window() {
  GdkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(item->data))) found = gtk_widget_get_window(GTK_WIDGET(item->data));
  }
  g_list_free(toplevels);
  return found;
}

// Where the window stands on the screen, as the X server has it.
Point origin() {
  Point point;
  gdk_window_get_origin(shown_window(), &point.x, &point.y);
  return point;
}

void pointer_to(Point point) { XTestFakeMotionEvent(display(), -1, point.x, point.y, CurrentTime); }

void button(bool down) { XTestFakeButtonEvent(display(), 1, down ? True : False, CurrentTime); }

Point centre() {
  const Point at = origin();
  return {at.x + width / 2, at.y + height / 2};
}

// A window being moved may hold a motion back until the X server has
// confirmed its last move, so where it went is looked at more than once: a
// move shows within the wait, and a window that stays put is seen staying
// for the whole of it.
constexpr guint look_every_ms = 20;
constexpr int looks = 25;

// Moves the pointer on and looks where the window went.
void move_then_look(GSourceFunc look, DragRun* run) {
  const Point from = centre();
  pointer_to({from.x + move_x, from.y + move_y});
  XSync(display(), False);
  run->looks_left = looks;
  g_timeout_add(look_every_ms, look, run);
}

gboolean look_after_tap(gpointer data) {
  auto* run = static_cast<DragRun*>(data);
  if (origin() == run->before_tap && --run->looks_left > 0) return G_SOURCE_CONTINUE;
  run->after_tap = origin();
  // Now a press that is held while the pointer moves.
  run->before_hold = *run->after_tap;
  run->step = Step::held;
  pointer_to(centre());
  button(true);
  XFlush(display());
  return G_SOURCE_REMOVE;
}

gboolean look_after_hold(gpointer data) {
  auto* run = static_cast<DragRun*>(data);
  const Point moved{run->before_hold.x + move_x, run->before_hold.y + move_y};
  if (origin() != moved && --run->looks_left > 0) return G_SOURCE_CONTINUE;
  run->after_hold = origin();
  button(false);
  XFlush(display());
  run->step = Step::done;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

gboolean tap(gpointer data) {
  auto* run = static_cast<DragRun*>(data);
  run->before_tap = origin();
  run->step = Step::tapped;
  pointer_to(centre());
  button(true);
  button(false);
  XFlush(display());
  return G_SOURCE_REMOVE;
}

gboolean prepare(gpointer data) {
  auto* run = static_cast<DragRun*>(data);
  if (run->step != Step::loading) return G_SOURCE_REMOVE;
  run->window->run_script(prepare_page);
  return G_SOURCE_CONTINUE;
}

gboolean give_up(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

WindowSettings settings() {
  WindowSettings settings;
  settings.label = config::window_label;
  settings.title = "drag";
  settings.width = width;
  settings.height = height;
  settings.files = &embedded::probe_page();
  settings.scheme = config::page_scheme;
  settings.start = config::page_start;
  settings.content_security_policy = config::content_security_policy;
  settings.grants = {config::grants_window,
                     {config::granted_shell_commands.begin(), config::granted_shell_commands.end()}};
  return settings;
}

TEST(DragWindowTest, AQuickClickLeavesTheWindowInPlaceAndAHeldPressMovesIt) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  ASSERT_TRUE(XTestQueryExtension(display(), &event_base, &error_base, &major, &minor)) << "the display has no XTest";

  DragRun run;
  WindowHandlers handlers;
  handlers.command = [&run](std::string command, nlohmann::json, Reply reply) {
    reply.value(nullptr);  // the probe page's own calls get an empty answer
    if (command == "ready" && run.step == Step::loading) {
      g_idle_add(tap, &run);
    } else if (command == "pressed" && run.step == Step::tapped && !run.after_tap) {
      move_then_look(look_after_tap, &run);
    } else if (command == "pressed" && run.step == Step::held && !run.after_hold) {
      move_then_look(look_after_hold, &run);
    }
  };
  run.window = test_support::kept(std::make_unique<Window>(settings(), handlers));
  run.window->show();
  g_timeout_add(100, prepare, &run);
  const guint guard = g_timeout_add_seconds(60, give_up, nullptr);
  gtk_main();
  if (run.step == Step::done) g_source_remove(guard);

  ASSERT_TRUE(run.after_tap) << "the page never reported the quick click";
  EXPECT_EQ(*run.after_tap, run.before_tap) << "the window followed the pointer after a quick click";
  ASSERT_TRUE(run.after_hold) << "the page never reported the held press";
  EXPECT_EQ(*run.after_hold, (Point{run.before_hold.x + move_x, run.before_hold.y + move_y}))
      << "a held press did not drag the window";
}

}  // namespace
