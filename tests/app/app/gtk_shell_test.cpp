// The desktop shell itself, under a virtual display.
#include "app/app/gtk_shell.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <thread>

#include "support/temp_dir.h"

namespace {

gboolean give_up(gpointer data) {
  *static_cast<bool*>(data) = true;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// A quit asked by background work before the loop runs (or after it has
// ended and before it runs again) must end the loop once it runs, not be
// spent on the asking thread.
TEST(GtkShellTest, AQuitAskedFromAnotherThreadEndsTheLoopOnceItRuns) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  test_support::TempDir temp;
  const platform::embed::Table no_page{};
  app::Context context;
  context.product_name = "Corvanta";
  context.window_title = "Corvanta";
  context.width = 400;
  context.height = 300;
  context.page = &no_page;
  context.page_scheme = "corvanta";
  context.page_start = "/index.html";
  app::GtkShell shell(context, temp.path(), false);

  std::thread([&] { shell.exit(7); }).join();
  bool gave_up = false;
  g_timeout_add_seconds(60, give_up, &gave_up);
  gtk_main();
  EXPECT_FALSE(gave_up) << "the quit was lost";
  EXPECT_EQ(shell.exit_code(), 7);
}

}  // namespace
