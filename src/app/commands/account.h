#pragma once

#include "app/commands/arguments.h"
#include "app/commands/host.h"
#include "app/commands/reply.h"

namespace commands {

// Starts a browser sign-in to the workspace address the user typed.
Reply sign_in(Host& host, Arguments& args);
// Disconnects this computer from the workspace: tells the workspace when a
// token is kept, then forgets the account here.
Reply sign_out(Host& host, Arguments& args);

}  // namespace commands
