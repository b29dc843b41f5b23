// The menu-bar icon on a display whose session has no status-notifier host
// (scripts/with-display.sh starts none), so the indicator falls back to a
// status icon, as on desktops without such a host.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <chrono>

#include "platform/tray/tray.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

int times_on_icon_search_path(const fs::path& folder) {
  gchar** paths = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(gtk_icon_theme_get_default(), &paths, &count);
  int times = 0;
  for (gint i = 0; i < count; ++i) times += folder.string() == paths[i] ? 1 : 0;
  g_strfreev(paths);
  return times;
}

// Runs the main loop for a while: the indicator looks for a host on the
// session bus and falls back to a status icon after a short timer.
void run_main_loop_for(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
}

TEST(TrayTest, FallsBackToAStatusIconWithItsFolderListedOnceOnTheIconSearchPath) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  test_support::TempDir dir;
  const fs::path icon = dir.path() / "icons" / "corvanta-tray.png";
  fs::create_directories(icon.parent_path());
  fs::copy_file(ICON_PNG, icon);

  const platform::tray::TraySettings settings{"corvanta-tray-test", "Corvanta", icon, {{"quit", "Quit"}}};
  EXPECT_EQ(platform::tray::install(settings, [](const std::string&) {}), std::nullopt);
  // Listed before the fallback can look for it: the indicator's own lookup
  // reads past the list's end when the folder is missing (a fault of the
  // library that AddressSanitizer runs turn into a crash).
  EXPECT_EQ(times_on_icon_search_path(icon.parent_path()), 1);

  run_main_loop_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(times_on_icon_search_path(icon.parent_path()), 1);
}

TEST(TrayTest, AMissingIconImageIsRefused) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  test_support::TempDir dir;
  const platform::tray::TraySettings settings{"corvanta-tray-missing", "Corvanta", dir.path() / "none.png", {}};
  EXPECT_EQ(platform::tray::install(settings, [](const std::string&) {}), "The menu-bar icon image is missing");
}

}  // namespace
