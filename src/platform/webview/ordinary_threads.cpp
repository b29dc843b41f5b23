#include "platform/webview/ordinary_threads.h"

#include <sched.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string>

namespace platform::webview {

Demoted demote_real_time_threads() {
  Demoted demoted;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    const std::string name = task.path().filename().string();
    pid_t thread = 0;
    const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), thread);
    if (failed != std::errc() || end != name.data() + name.size()) continue;
    const int policy = sched_getscheduler(thread);
    if (policy < 0) continue;
    const int base = policy & ~SCHED_RESET_ON_FORK;
    if (base != SCHED_RR && base != SCHED_FIFO) continue;
    // WebKit asks for a reset on fork, which only a process with the right
    // to raise threads may take back: the thread keeps it, or the kernel
    // refuses the whole move.
    const sched_param ordinary{};
    if (sched_setscheduler(thread, SCHED_OTHER | (policy & SCHED_RESET_ON_FORK), &ordinary) == 0) {
      ++demoted.moved;
    } else if (errno != ESRCH) {  // one that ended meanwhile needs no move
      if (demoted.refused++ == 0) demoted.error = errno;
    }
  }
  return demoted;
}

}  // namespace platform::webview
