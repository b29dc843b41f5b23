/*
 * Checks which folder is taken for the user's documents. The first test gives choose() the
 * configured and home folders directly; the second calls folder(), which reads them through GLib
 * from a temporary home and a user-dirs file that the test rewrites between calls.
 */
#include "platform/documents/documents.h"

#include <cstdlib>
#include <fstream>

#include <glib.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

namespace documents = platform::documents;
using std::filesystem::path;

TEST(DocumentsTest, FallsBackToDocumentsInTheHomeFolder) {
  struct Case {
    const char* label;
    std::optional<path> configured;
    std::optional<path> home;
    std::optional<path> expected;
  };
  // A configured folder equal to the home folder counts as not configured. The separator case is
  // needed because "/home/ada/" and "/home/ada" are unequal as paths. An empty home counts as
  // none, so the answer is never a relative "Documents".
  const Case cases[] = {
      {"configured", path("/home/ada/Papers"), path("/home/ada"), path("/home/ada/Papers")},
      {"nothing configured", std::nullopt, path("/home/ada"), path("/home/ada/Documents")},
      {"configured as home", path("/home/ada"), path("/home/ada"), path("/home/ada/Documents")},
      {"configured as home with a separator", path("/home/ada/"), path("/home/ada"), path("/home/ada/Documents")},
      {"configured, no home", path("/srv/docs"), std::nullopt, path("/srv/docs")},
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt},
      {"empty home", std::nullopt, path(""), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(documents::choose(c.configured, c.home), c.expected) << c.label;
}

// One test only: GLib keeps the home and configuration folders it first saw
// for the rest of the process.
TEST(DocumentsTest, ReadsTheDesktopsUserFolders) {
  test_support::TempDir temp;
  const path home = temp.path();
  const path config = home / "config";
  std::filesystem::create_directories(config);
  ASSERT_EQ(setenv("HOME", home.c_str(), 1), 0);
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);

  const auto set_documents = [&](const char* line) {
    std::ofstream(config / "user-dirs.dirs") << line << "\n";
    // GLib caches the folders, so without the reload the next call would still give the previous
    // answer.
    g_reload_user_special_dirs_cache();
  };
  g_reload_user_special_dirs_cache();
  EXPECT_EQ(documents::folder(), home / "Documents") << "no user-dirs file";
  set_documents(R"(XDG_DOCUMENTS_DIR="$HOME/Papers")");
  EXPECT_EQ(documents::folder(), home / "Papers");
  set_documents(R"(XDG_DOCUMENTS_DIR="$HOME/")");
  EXPECT_EQ(documents::folder(), home / "Documents");
}

}  // namespace
