#pragma once

#include <string>

#include "app/commands/arguments.h"
#include "app/commands/reply.h"
#include "app/network/stall_limit.h"
#include "model/destination.h"
#include "model/result.h"
#include "open_files/open_files.h"

namespace commands {

class Host;

// Gives the user a local copy of the workspace file `file`, opened in its
// default program: an existing copy when it holds work or is current (or the
// workspace cannot tell), else a fresh download in place of a stale or
// missing one. `destination` is where refused changes are later saved.
// `probe` tells whether a stale copy is still open; `limit` bounds the
// download by its progress.
model::Status open_for_editing(Host& host, const std::string& file, const model::Destination& destination,
                               open_files::OpenFiles& probe, network::StallLimit limit = {});
// The same with the system's probe.
model::Status open_for_editing(Host& host, const std::string& file, const model::Destination& destination);

// The page's command.
Reply open_for_editing(Host& host, Arguments& args);

}  // namespace commands
