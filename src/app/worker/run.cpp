#include "app/worker/run.h"

#include <memory>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "app/app/application.h"
#include "app/worker/context.h"
#include "app/worker/pass.h"

namespace worker {
namespace {

// The pass and the timer that waits between passes; each wait holds it.
struct Loop : std::enable_shared_from_this<Loop> {
  Loop(const asio::any_io_executor& executor, std::chrono::steady_clock::duration pause, std::function<void()> pass)
      : timer(executor), pause(pause), pass(std::move(pass)) {}

  void step() {
    pass();
    timer.expires_after(pause);
    timer.async_wait([self = shared_from_this()](std::error_code error) {
      if (!error) self->step();
    });
  }

  asio::steady_timer timer;
  std::chrono::steady_clock::duration pause;
  std::function<void()> pass;
};

}  // namespace

void repeat(const asio::any_io_executor& executor, std::chrono::steady_clock::duration pause,
            std::function<void()> pass) {
  std::make_shared<Loop>(executor, pause, std::move(pass))->step();
}

void run(app::Application& app) {
  const auto started = std::chrono::steady_clock::now();
  auto elapsed = [started] {
    return std::chrono::duration_cast<Worker::Duration>(std::chrono::steady_clock::now() - started);
  };
  // The probe lives as long as the worker, which the loop holds for good.
  auto probe = std::make_shared<open_files::SystemOpenFiles>();
  auto worker = std::make_shared<Worker>(context_of(app), app.state().store(), *probe, elapsed);
  // A pass blocks for as long as its uploads take: it gets a thread of its
  // own rather than holding one of the runtime's.
  auto& thread = app.runtime().own_thread();
  asio::post(thread, [executor = thread.get_executor(), probe, worker] {
    repeat(executor, pause_between_passes, [probe, worker] { worker->pass(); });
  });
}

}  // namespace worker
