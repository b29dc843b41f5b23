/*
 * Checks the desktop entry that starts the program at login: its text for a given program path,
 * its writing and removal, and the place it lies in. entry() builds the expected text around an
 * Exec argument that is already quoted, and the tests compare it with the result of entry_text()
 * or with the file enable() wrote. Folder permissions and environment variables that a test
 * changes are put back before it ends.
 */
#include "platform/autostart/autostart.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::autostart::entry_text;

std::string entry(const std::string& exec) {
  return "[Desktop Entry]\nType=Application\nName=Corvanta\nExec=" + exec +
         " --background\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(AutostartTest, TheProgramPathIsQuotedAsAnExecArgument) {
  struct Case {
    const char* program;
    const char* exec;
  };
  // Two layers of escaping meet here. Quoting an Exec argument puts a backslash before a double
  // quote, backtick, dollar sign or backslash, and the string rules of desktop files then double
  // each backslash, so one backslash in the path becomes four. A percent sign is doubled because
  // it starts a field code.
  const Case cases[] = {
      {"/usr/bin/corvanta-desktop", R"("/usr/bin/corvanta-desktop")"},
      {"/home/a b/My Apps/corvanta", R"("/home/a b/My Apps/corvanta")"},
      {"/opt/100%/corvanta", R"("/opt/100%%/corvanta")"},
      {R"(/opt/"q"/it's/corvanta)", R"("/opt/\\"q\\"/it's/corvanta")"},
      {"/opt/$HOME/`x`/corvanta", R"("/opt/\\$HOME/\\`x\\`/corvanta")"},
      {R"(/opt/back\slash/corvanta)", R"("/opt/back\\\\slash/corvanta")"},
  };
  for (const auto& c : cases) {
    auto text = entry_text(c.program);
    ASSERT_TRUE(text.ok()) << c.program;
    EXPECT_EQ(*text, entry(c.exec)) << c.program;
  }
  // A newline would end the Exec line, so such a path is refused rather than escaped.
  EXPECT_FALSE(entry_text("/opt/new\nline/corvanta").ok());
}

TEST(AutostartTest, OnWritesTheWholeEntryAndOffRemovesItAbsentOrNot) {
  test_support::TempDir temp;
  const auto file = temp.path() / "config" / "autostart" / "com.corvanta.desktop.desktop";
  ASSERT_TRUE(platform::autostart::enable(file, "/home/a b/corvanta").ok());
  EXPECT_EQ(read(file), entry(R"("/home/a b/corvanta")"));
  // The second path is one character shorter, 17 after 18, so a leftover tail of the old text
  // would show.
  ASSERT_TRUE(platform::autostart::enable(file, "/usr/bin/corvanta").ok());
  EXPECT_EQ(read(file), entry(R"("/usr/bin/corvanta")"));
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(platform::autostart::disable(file).ok());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(platform::autostart::disable(file).ok());
}

TEST(AutostartTest, AFailedWriteLeavesTheOldEntry) {
  test_support::TempDir temp;
  const auto file = temp.path() / "autostart" / "com.corvanta.desktop.desktop";
  ASSERT_TRUE(platform::autostart::enable(file, "/usr/bin/corvanta").ok());
  // The old entry itself stays writable, so overwriting it in place would succeed; the refusal
  // comes from having to create a file in this folder.
  fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  const bool refused = !platform::autostart::enable(file, "/other/corvanta").ok();
  fs::permissions(file.parent_path(), fs::perms::owner_all);
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  EXPECT_TRUE(refused);
  EXPECT_EQ(read(file), entry(R"("/usr/bin/corvanta")"));
}

TEST(AutostartTest, TheEntryLiesInTheConfigFolderOfTheDesktop) {
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  // Copied, because a later setenv may invalidate the text getenv pointed to; saved_config itself
  // is only compared with null afterwards.
  const std::string config = saved_config ? saved_config : "";
  const char* saved_home = std::getenv("HOME");
  const std::string home = saved_home ? saved_home : "";
  ::setenv("HOME", "/home/u", 1);
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(platform::autostart::entry_path(), fs::path("/cfg/autostart/com.corvanta.desktop.desktop"));
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(platform::autostart::entry_path(), fs::path("/home/u/.config/autostart/com.corvanta.desktop.desktop"));
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(platform::autostart::entry_path(), fs::path("/home/u/.config/autostart/com.corvanta.desktop.desktop"));
  if (saved_config) ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  if (saved_home) ::setenv("HOME", home.c_str(), 1); else ::unsetenv("HOME");
}

}  // namespace
