#pragma once

#include "app/commands/arguments.h"
#include "app/commands/host.h"
#include "app/commands/reply.h"

namespace commands {

// Start at login on or off, recorded in the account's Settings.
Reply set_autostart(Host& host, Arguments& args);
// Opens an address of the signed-in workspace in the browser.
Reply open_web(Host& host, Arguments& args);
// The version of an update ready for install, fetching one when none waits.
Reply check_update(Host& host, Arguments& args);
// Installs the waiting update and restarts into it.
Reply install_update(Host& host, Arguments& args);

}  // namespace commands
