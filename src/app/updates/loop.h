#pragma once

#include <chrono>
#include <functional>

#include <asio/any_io_executor.hpp>

#include "app/updates/updates.h"

namespace updates {

inline constexpr std::chrono::seconds first_check{60};
inline constexpr std::chrono::seconds check_interval{21'600};

// Calls `then` once `delay` has passed, unless the runtime ends first.
using Wait = std::function<void(std::chrono::seconds delay, std::function<void()> then)>;

// Waits on an asio steady timer of `executor`; each wait rearms the same
// timer, so use one per loop.
Wait steady_wait(const asio::any_io_executor& executor);

// The update loop: a fetch a minute after the start and then six hours after
// the end of each one, for as long as the runtime runs. A fetch that finds an
// update when none was waiting before it gives one notification; every
// failure passes unnoticed until the next cycle. Each fetch runs inline on
// the thread that ends the wait. `context` must outlive the loop.
void run(const Context& context, Wait wait);

}  // namespace updates
