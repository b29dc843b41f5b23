#pragma once

#include "app/commands/arguments.h"
#include "app/commands/host.h"
#include "app/commands/reply.h"

namespace commands {

// Puts a failed queue item back in the queue for the worker's next pass.
Reply retry(Host& host, Arguments& args);
// Asks the worker to stop a queue item's upload and withdraw it.
Reply cancel(Host& host, Arguments& args);

}  // namespace commands
