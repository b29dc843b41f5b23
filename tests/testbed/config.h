#pragma once

// corvanta-testbed: the real program (the same hooks as the shipped
// corvanta-desktop: window, page, commands, upload worker, store, update
// loop) with only the outside world replaced, for tests that drive the whole
// windowed program. Built with the tests, never installed or shipped.
//
// Start: set CORVANTA_TESTBED to the path of a JSON config file and run
// build/tests/testbed/corvanta-testbed [the program's own arguments], under
// scripts/with-display.sh, with XDG_DATA_HOME, XDG_RUNTIME_DIR and HOME
// pointing into the test's temporary folder (the store lands in
// $XDG_DATA_HOME/com.corvanta.desktop). A later launch with the same
// environment hands its arguments (a sign-in link, "--background") to the
// running one, as the shipped program does. Without CORVANTA_TESTBED, or with
// a config it cannot read, it exits 2 before anything starts.
//
// The config (every member optional):
//   "ca_file":   PEM of the only certificate authority trusted;
//   "resolve":   ["host:port:127.0.0.1", ...]; addresses of other hosts are
//                refused (with "ca_file", these are `network::testing`
//                overrides: the fake workspace's `ca_file()` and its hosts);
//   "keychain":  a JSON file standing in for the Secret Service; it survives
//                restarts (made on the first write, secrets in clear: test
//                data only). Without it the session's Secret Service is used;
//   "chooser":   a text file answering the native file and folder choosers:
//                one absolute path a line. Each ask takes the whole file and
//                removes it (write it whole, e.g. by renaming, before the
//                page asks); no file answers "cancelled". The folder chooser
//                takes the first line;
//   "opened":    a text file to which every address the program would hand to
//                the browser is appended, one a line (the sign-in page
//                "<origin>/desktop/connect?state=...", "Open in the web app"
//                links), instead of starting a browser, and the path of every
//                file it would open in its app (a copy opened for editing);
//   "drop":      a JSON file holding a drop of files on the main window,
//                which the program takes on SIGUSR2 (see drop_hand.h);
//   "automation": true lets WebKitWebDriver drive the window (browserName
//                "corvanta-testbed"; the driver's "args" become the program's
//                arguments); ending the session quits the program as the
//                menu's Quit does.
//
// tests/testbed/testbed_run.h writes this config for a FakeWorkspace and
// gives the environment; tests/testbed/web_driver.h drives the window.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/result.h"

namespace testbed {

struct Config {
  std::optional<std::string> ca_file;
  std::vector<std::string> resolve;
  std::optional<std::filesystem::path> keychain;
  std::optional<std::filesystem::path> chooser;
  std::optional<std::filesystem::path> opened;
  std::optional<std::filesystem::path> drop;
  bool automation = false;
};

inline constexpr const char* config_variable = "CORVANTA_TESTBED";
inline constexpr const char* browser_name = "corvanta-testbed";

model::Result<Config> read_config(const std::filesystem::path& file);

}  // namespace testbed
