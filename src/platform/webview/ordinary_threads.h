#pragma once

namespace platform::webview {

// WebKit runs the threads that receive its processes' messages under the
// real-time round-robin policy wherever the system lets it: a program run by
// root, a raised real-time limit, or the desktop's real-time service. Such a
// thread runs ahead of every ordinary thread on its processor, and WebKit's
// allocator waits for a lock by yielding in a loop, which hands the
// processor to no ordinary thread. When an ordinary thread holds that lock,
// the waiter spins until the kernel's real-time budget runs out, close to a
// second in every second; on two processors two such waiters leave no
// processor to the main loop all that time. Moves every thread of this
// process that runs under a real-time policy to the ordinary one, which is
// where they run for every user without those rights. Batch and idle
// threads stay as they are.
struct Demoted {
  int moved = 0;
  int refused = 0;
  int error = 0;  // the errno of the first refusal
};
Demoted demote_real_time_threads();

}  // namespace platform::webview
