#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/updates/client.h"
#include "app/updates/program_file.h"
#include "app/updates/ready_slot.h"
#include "model/result.h"

namespace updates {

// What the update operations use of the running application. The shell
// makes one at set-up and keeps it, like the slot it names, for the life of
// the process.
struct Context {
  ReadySlot& ready_update;
  Config config;
  Installation installation;
  // Sends "desktop:changed" to the page; never fails towards the caller.
  std::function<void()> changed;
  // Shows one desktop notification; never fails towards the caller.
  std::function<void(const std::string& title, const std::string& body)> notify;
  // Writes a line to the failure log; never fails towards the caller. Only
  // a package refused for its signed version is logged.
  std::function<void(const model::Error& error)> log_failure;
};

// The version of the waiting update; none also when the slot is poisoned.
std::optional<std::string> waiting(ReadySlot& slot);

// The locked slot, or "Updates are unavailable" when it is poisoned.
model::Result<ReadySlot::Locked> ready(ReadySlot& slot);

// The version of the waiting update, or else of one newly downloaded,
// verified and stored (then "desktop:changed" is sent); none when the feed
// offers nothing newer. A package signed for another version than the feed
// offers, or for one not newer than the running one, is refused and logged.
// Blocks on the network: call it off the main thread.
model::Result<std::optional<std::string>> fetch(const Context& context);

// Takes the waiting update out, verifies it and its signed version again and
// installs it. False
// when none was waiting; a failed install leaves none waiting either. Does
// not restart.
model::Result<bool> install(const Context& context);

}  // namespace updates
