#include "platform/webview/ordinary_threads.h"

#include <sched.h>

#include <charconv>
#include <filesystem>
#include <string>

namespace platform::webview {

int demote_real_time_threads() {
  int moved = 0;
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
    const sched_param ordinary{};
    if (sched_setscheduler(thread, SCHED_OTHER, &ordinary) == 0) ++moved;
  }
  return moved;
}

}  // namespace platform::webview
