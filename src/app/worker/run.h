#pragma once

#include <chrono>
#include <functional>

#include <asio/any_io_executor.hpp>

namespace app {
class Application;
}

namespace worker {

// The pause between the end of one pass and the start of the next.
inline constexpr std::chrono::seconds pause_between_passes{2};

// Runs `pass` at once on the calling thread, then again on `executor` each
// time `pause` has passed since the previous pass ended, for as long as the
// executor runs. A pass that takes an hour is followed by the next one
// `pause` after it ends; passes never overlap.
void repeat(const asio::any_io_executor& executor, std::chrono::steady_clock::duration pause,
            std::function<void()> pass);

// The upload worker: the background task that the set-up hook starts once
// on the runtime. It makes the worker over the `AppState`'s store and
// repeats its pass every 2 seconds, on a thread of its own, for the life of
// the process.
void run(app::Application& app);

}  // namespace worker
