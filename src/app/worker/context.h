#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/account.h"
#include "model/result.h"

namespace app {
class Application;
}

namespace worker {

// What the upload worker needs of the application around it. The program
// wires it to the `AppState` and the shell (`context_of`); tests give
// recorders and clocks of their own.
struct Context {
  // The signed-in account, read afresh on each call; an error when nobody
  // is signed in.
  std::function<model::Result<model::Account>()> account;
  // One desktop notification; it never fails the caller.
  std::function<void(const std::string& title, const std::string& body)> notify;
  // Tells the page that what it shows changed ("desktop:changed").
  std::function<void()> changed;
  // Whole Unix seconds by the wall clock, 0 before the epoch.
  std::function<std::uint64_t()> wall_clock;
  // Runs a job that may block away from the worker's thread, which never
  // waits for it: the program's pool for blocking work.
  std::function<void(std::function<void()>)> in_background;
};

Context context_of(app::Application& app);

}  // namespace worker
