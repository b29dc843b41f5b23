/*
 * Decides whether this process becomes the running instance or hands its launch over and ends.
 * `claim_instance` first takes a guard passed through the environment, then tries to acquire one,
 * and returns only with a guard to keep; its other paths leave the process.
 */
#include "app/app/instance.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace app {
namespace {

constexpr auto hand_over_patience = std::chrono::seconds(10);

// `_exit` runs no destructors or exit handlers and flushes no streams, hence the flushing by hand.
[[noreturn]] void leave(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

// The guard that the launcher passed on, once: the variable goes with it, so
// that no program started from here sees it.
std::unique_ptr<platform::single_instance::Guard> passed_guard(const Folders& folders) {
  const char* passed = std::getenv(passed_instance_variable);
  if (passed == nullptr) return nullptr;
  // Copied first, since `unsetenv` may invalidate the pointer from `getenv`.
  const std::string text = passed;
  unsetenv(passed_instance_variable);
  return platform::single_instance::Guard::take_passed(text, folders.data, folders.instance);
}

}  // namespace

std::filesystem::path launch_path(const std::filesystem::path& program) {
  const auto launcher = program.parent_path() / launcher_file;
  // With an error code nothing is thrown: a launcher that cannot be examined counts as absent, and
  // `program` is returned.
  std::error_code error;
  return std::filesystem::is_regular_file(launcher, error) ? launcher : program;
}

void stop_start(const std::string& reason) {
  std::fprintf(stderr, "Corvanta could not start: %s\n", reason.c_str());
  leave(start_failure);
}

std::unique_ptr<platform::single_instance::Guard> claim_instance(const Folders& folders,
                                                                 const std::vector<std::string>& arguments) {
  if (auto guard = passed_guard(folders)) return guard;
  auto acquired = platform::single_instance::Guard::acquire(folders.data, folders.instance);
  if (!acquired.guard) stop_start(acquired.failure);
  if (acquired.guard->primary()) return std::move(acquired.guard);

  // An unreadable working folder gives an empty path, and the launch is still handed over.
  std::error_code ignored;
  const platform::single_instance::Launch launch{arguments, std::filesystem::current_path(ignored).string()};
  if (acquired.guard->hand_over(launch, hand_over_patience)) leave(0);
  std::fputs("Corvanta is already running but did not answer\n", stderr);
  leave(1);
}

}  // namespace app
