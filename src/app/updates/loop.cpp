/*
 * Runs update checks as a chain of waits: run() arms the first, and each cycle fetches, notifies
 * if needed and arms the next.
 */
#include "app/updates/loop.h"

#include <memory>

#include <asio/steady_timer.hpp>

#include "app/updates/texts.h"

namespace updates {
namespace {

void cycle(const Context& context, const Wait& wait) {
  // Must be read before fetch(), or an update found just now could pass for one already waiting.
  bool was_waiting = waiting(context.ready_update).has_value();
  auto fetched = fetch(context);
  if (fetched.ok() && fetched->has_value() && !was_waiting) {
    context.notify(text::ready_title(**fetched), text::ready_body);
  }
  wait(check_interval, [&context, wait] { cycle(context, wait); });
}

}  // namespace

Wait steady_wait(const asio::any_io_executor& executor) {
  // Shared by the copies of the returned function, which keep it alive. Rearming cancels a pending
  // wait, whose handler then gets an error and skips `then`.
  auto timer = std::make_shared<asio::steady_timer>(executor);
  return [timer](std::chrono::seconds delay, std::function<void()> then) {
    timer->expires_after(delay);
    timer->async_wait([then = std::move(then)](const asio::error_code& error) {
      if (!error) then();
    });
  };
}

void run(const Context& context, Wait wait) {
  wait(first_check, [&context, wait] { cycle(context, wait); });
}

}  // namespace updates
