#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace platform::webview {

// Gives the heap's free memory back to the system a little while after the
// window let long answers go. glibc keeps what a freed answer of megabytes
// leaves behind for reuse, in the arena of whichever thread built it, and
// after a flood of Snapshots that can be gigabytes, held until the process
// ends. Asks that come while a trim is due are served by that one, so a trim
// (a walk of the heap's free blocks) runs at most once per `delay`; the delay
// also lets the threads that still hold a let-go answer drop it first. Main
// thread only.
class GiveBack {
 public:
  using Trim = std::function<void()>;

  static constexpr std::chrono::milliseconds default_delay{2000};

  explicit GiveBack(std::chrono::milliseconds delay = default_delay, Trim trim = &trim_heap);
  ~GiveBack();
  GiveBack(const GiveBack&) = delete;
  GiveBack& operator=(const GiveBack&) = delete;

  // A trim runs on the main loop once `delay` has passed, unless one is due
  // already.
  void soon();

  // Hands every arena's free pages back to the system.
  static void trim_heap();

 private:
  static gboolean on_timer(gpointer self);

  const std::chrono::milliseconds delay_;
  const Trim trim_;
  guint timer_ = 0;
};

}  // namespace platform::webview
