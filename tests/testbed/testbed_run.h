#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fake_workspace.h"

namespace testbed {

// One user's testbed in `folder`: a config for `fake` (its authority, its
// hosts on 127.0.0.1, a keychain file, chooser and browser files) and a
// private home, data and runtime folder. Every launch with `environment()`
// is the same user on the same machine, so a second launch hands over to
// the first.
//
//   testbed::TestbedRun bed(temp.path(), fake);
//   app_test::Process program({testbed::program()}, bed.environment());
//   bed.choose({"/tmp/x/Return.pdf"});    // the next "Add files" picks it
//   bed.drop({"/tmp/x/Return.pdf"}, 200, 300);  // dropped on the window
//   bed.opened();                          // addresses meant for the browser,
//                                          // paths of files meant for their apps
class TestbedRun {
 public:
  TestbedRun(const std::filesystem::path& folder, const test_support::FakeWorkspace& fake, bool automation = false);

  std::map<std::string, std::string> environment() const;
  const std::filesystem::path& home() const { return home_; }
  // Where the program keeps its store.
  std::filesystem::path data_folder() const;

  // Answers the next file or folder chooser with `paths`.
  void choose(const std::vector<std::filesystem::path>& paths) const;
  // Drops `paths` from a file manager onto the running program's window at
  // (`x`, `y`) in the page's CSS pixels.
  void drop(const std::vector<std::filesystem::path>& paths, int x, int y) const;
  // Every address the program asked the browser to open and the path of
  // every file it asked an app to open, in order.
  std::vector<std::string> opened() const;
  // The testbed programs running for this bed (a driver starts them out of
  // the test's sight), found by their environment.
  std::vector<int> running() const;
  // Gives the programs `patience` to quit (after a session's end), then
  // kills those left, so that no test leaves one behind.
  void end_programs(std::chrono::seconds patience = std::chrono::seconds(10)) const;

 private:
  std::filesystem::path home_;
  std::filesystem::path config_;
  std::filesystem::path chooser_;
  std::filesystem::path opened_;
  std::filesystem::path drop_;
};

// The testbed program's path.
std::string program();

}  // namespace testbed
