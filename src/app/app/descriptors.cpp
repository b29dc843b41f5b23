#include "app/app/descriptors.h"

#include <algorithm>

namespace app {
namespace {

// What one job may hold at once: a transfer (its socket and curl's two
// wake-up pairs), the keyring read's wake-up, a store connection (database,
// write-ahead log, shared memory, journal) and the files it copies.
constexpr rlim_t per_job = 16;
// Kept for the rest of the program: the window, the page engine and D-Bus
// hold about 50 at rest; the upload worker, the update loop and the sign-in
// lane hold a job's worth each; the remainder is room for the page engine's
// bursts.
constexpr rlim_t kept = 128;
// The most threads the pool for blocking work runs: each waiting job holds
// one, and the pool is bounded so that a flood cannot exhaust the system's
// threads.
constexpr rlim_t blocking_most = 512;
// The page asks for a few lists at a time, the worker and the update loop
// call from threads of their own: more calls at once than this only wait on
// the same workspace.
constexpr rlim_t network_most = 64;
// What getrlimit gives where it fails, which it does not for this resource:
// the usual default.
constexpr rlim_t usual_limit = 1024;

}  // namespace

Lanes lanes_for(rlim_t limit) {
  const rlim_t jobs = limit > kept ? (limit - kept) / per_job : 0;
  const rlim_t network = std::clamp<rlim_t>(jobs / 2, 1, network_most);
  const rlim_t blocking = std::clamp<rlim_t>(jobs > network ? jobs - network : 0, 1, blocking_most);
  return Lanes{.blocking = static_cast<unsigned>(blocking), .network = static_cast<unsigned>(network)};
}

void raise_descriptor_limit() {
  rlimit limits{};
  if (getrlimit(RLIMIT_NOFILE, &limits) != 0) return;
  // Nothing in the program or in the libraries it drives in its own process
  // waits on a descriptor with select(), which cannot take one above 1023.
  const rlim_t wanted = kept + (blocking_most + network_most) * per_job;
  if (limits.rlim_cur == RLIM_INFINITY || limits.rlim_cur >= wanted) return;
  limits.rlim_cur = limits.rlim_max == RLIM_INFINITY ? wanted : std::min(limits.rlim_max, wanted);
  setrlimit(RLIMIT_NOFILE, &limits);
}

rlim_t descriptor_limit() {
  rlimit limits{};
  return getrlimit(RLIMIT_NOFILE, &limits) == 0 ? limits.rlim_cur : usual_limit;
}

}  // namespace app
