#pragma once

#include <glib.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace platform::webview {

// Gives the heap's free memory back to the system a little while after the
// window let long answers go. glibc keeps what a freed answer of megabytes
// leaves behind for reuse, in the arena of whichever thread built it, and
// after a flood of Snapshots that can be gigabytes, held until the process
// ends. A trim walks every free block of the heap and holds the main loop
// for as long whether it frees anything or not (tens of milliseconds on a
// fragmented heap of a few hundred MB), so only a large let-go is worth one:
// the few answers that a page follows an upload with take up again the
// memory that the last ones left. Asks that come while a trim is due are
// served by that one, so a trim runs at most once per `delay`; the delay
// also lets the threads that still hold a let-go answer drop it first. Main
// thread only.
class GiveBack {
 public:
  using Trim = std::function<void()>;

  static constexpr std::chrono::milliseconds default_delay{2000};
  // The bytes of answers let go since the last trim that make the next one
  // worth its walk.
  static constexpr std::size_t trim_from = std::size_t{64} << 20;

  explicit GiveBack(std::chrono::milliseconds delay = default_delay, Trim trim = &trim_heap);
  ~GiveBack();
  GiveBack(const GiveBack&) = delete;
  GiveBack& operator=(const GiveBack&) = delete;

  // A trim runs on the main loop once `delay` has passed, unless one is due
  // already.
  void soon();
  // Answers of `bytes` are no longer held: once `trim_from` have gone since
  // the last trim, a trim is due soon.
  void let_go(std::size_t bytes);

  // Hands every arena's free pages back to the system.
  static void trim_heap();

 private:
  static gboolean on_timer(gpointer self);

  const std::chrono::milliseconds delay_;
  const Trim trim_;
  guint timer_ = 0;
  std::size_t let_go_since_trim_ = 0;
};

}  // namespace platform::webview
