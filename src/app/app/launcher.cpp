// The program as it is started: a launch that finds the program running
// hands over to it and ends, having loaded nothing of the desktop (whose
// libraries alone cost a launch most of a CPU-second and some 50 MB). Only a
// launch that is to be the instance runs the windowed program, in this
// process and with the instance it already holds.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app/folders.h"
#include "app/app/instance.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  const auto folders = app::user_folders();
  if (!folders) app::stop_start("there is no home folder for the program's data");
  auto guard = app::claim_instance(*folders, arguments);

  std::error_code error;
  const auto launcher = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) app::stop_start("the program's own file cannot be found: " + error.message());
  const auto program = launcher.parent_path() / app::windowed_file;
  const std::string passed = guard->pass_on();
  if (passed.empty() || setenv(app::passed_instance_variable, passed.c_str(), 1) != 0) {
    app::stop_start("the instance cannot be passed on to " + program.string());
  }
  // The same arguments, the program path first as given, so that the window
  // is named as the launch was.
  execv(program.c_str(), argv);
  app::stop_start("cannot run " + program.string() + ": " + std::strerror(errno));
}
