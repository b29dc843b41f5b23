#include "app/app/run.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/app/application.h"
#include "app/app/context.h"
#include "app/app/descriptors.h"
#include "app/app/folders.h"
#include "app/app/gtk_shell.h"
#include "app/app/handlers.h"
#include "app/app/instance.h"
#include "app/app/launches.h"
#include "app/app/runtime.h"
#include "app/app/setup.h"
#include "embedded/icons.h"
#include "embedded/page.h"
#include "platform/notifications/notifications.h"

namespace app {
namespace {

[[noreturn]] void leave(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Background tasks are never joined: leave without running destructors
  // under them.
  _exit(code);
}

gboolean quit_on_signal(gpointer data) {
  on_menu_event(*static_cast<Application*>(data), "quit");
  return G_SOURCE_CONTINUE;
}

// Page diagnostics on standard error, for tests and measurements.
bool trace_page() {
  const char* value = std::getenv("CORVANTA_TRACE_PAGE");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

void run(int argc, char** argv, Hooks hooks) {
  // Before the runtime sizes its lanes by it.
  raise_descriptor_limit();
  std::vector<std::string> arguments(argv, argv + argc);
  const auto folders = user_folders();
  if (!folders) stop_start("there is no home folder for the program's data");
  // Before anything else is built: a later launch only hands over.
  auto guard = claim_instance(*folders, arguments);

  const Context context = build_context_or_exit(embedded::page(), embedded::icons());

  // The shared-memory renderer keeps the web processes some 70 MiB smaller
  // than the DMA-BUF one, which this page does not need; a user's own
  // setting stands.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (!gtk_init_check(&argc, &argv)) stop_start("the display cannot be opened");
  platform::notifications::init(context.product_name);

  // Never destroyed: they live until the process leaves.
  auto* runtime = new Runtime();
  auto* shell = new GtkShell(context, folders->instance, trace_page());
  auto* app = new Application(*shell, *runtime, *folders, arguments, std::move(hooks));
  shell->connect(*app);

  if (auto failure = setup(*app)) stop_start(*failure);

  // The guard holds the instance lock until the process leaves.
  accept_later_launches(*app, *guard.release());
  open_launch_links(*app);
  // Ending the session asks the program to quit the way the menu does.
  g_unix_signal_add(SIGTERM, quit_on_signal, app);
  g_unix_signal_add(SIGINT, quit_on_signal, app);

  shell->start();
  gtk_main();
  on_run_event(*app, RunEvent::Exit);
  leave(shell->exit_code());
}

}  // namespace app
