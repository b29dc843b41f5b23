/*
 * Checks how a page's command is routed: names without the "shell:" prefix go to the program,
 * while prefixed ones reach the shell only if the configured grants list them for that window. The
 * real configuration is used, so changing the grants can fail these tests.
 */
#include "platform/webview/grants.h"

#include <gtest/gtest.h>

#include "config/grants.h"

namespace {

using platform::webview::Grants;
using platform::webview::refusal_text;
using platform::webview::Route;
using platform::webview::route_command;

Grants configured() {
  return {config::grants_window, {config::granted_shell_commands.begin(), config::granted_shell_commands.end()}};
}

TEST(GrantsTest, RoutesProgramCommandsUncheckedAndShellCommandsByGrant) {
  struct Case {
    const char* command;
    const char* window;
    Route route;
  };
  // Names have to match exactly: one trailing space turns a granted command into a refused one,
  // and the bare prefix is refused too.
  const Case cases[] = {
      {"snapshot", "main", Route::program},
      {"sign_in", "other", Route::program},
      {"shell:event.listen", "main", Route::shell},
      {"shell:event.unlisten", "main", Route::shell},
      {"shell:event.emit", "main", Route::shell},
      {"shell:event.emit_to", "main", Route::shell},
      {"shell:window.scale_factor", "main", Route::shell},
      {"shell:window.start_dragging", "main", Route::shell},
      // Granted commands only for the window the grants name.
      {"shell:event.listen", "other", Route::refused},
      {"shell:window.scale_factor", "", Route::refused},
      // Everything else of the shell's: dialogs, opening, updates, ...
      {"shell:dialog.open", "main", Route::refused},
      {"shell:window.close", "main", Route::refused},
      {"shell:event.listen ", "main", Route::refused},
      {"shell:", "main", Route::refused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(route_command(c.command, configured(), c.window), c.route) << c.command << " in " << c.window;
  }
}

TEST(GrantsTest, TheGrantsHoldExactlySixShellCommands) {
  // Pins the count, so a grant cannot be added or removed without changing this test as well.
  EXPECT_EQ(configured().commands.size(), 6u);
  for (const auto& command : configured().commands) EXPECT_TRUE(command.starts_with("shell:")) << command;
}

TEST(GrantsTest, RefusalQuotesTheWholeCommandName) {
  EXPECT_EQ(refusal_text("shell:dialog.open"), R"(Command "shell:dialog.open" not allowed by ACL)");
  // The length of 11 keeps the NUL in the name: six bytes of prefix and five after it. The NUL and
  // the quote come out escaped as in JSON.
  EXPECT_EQ(refusal_text(std::string_view("shell:a\0b\"c", 11)), R"(Command "shell:a\u0000b\"c" not allowed by ACL)");
  // The invalid byte becomes U+FFFD, here as its three raw UTF-8 bytes.
  EXPECT_EQ(refusal_text("shell:\xff"), "Command \"shell:\xEF\xBF\xBD\" not allowed by ACL");
}

}  // namespace
