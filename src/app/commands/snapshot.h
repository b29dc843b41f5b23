#pragma once

#include <string>

#include "app/commands/arguments.h"
#include "app/commands/host.h"
#include "app/commands/reply.h"
#include "model/result.h"

namespace commands {

// Everything the page shows of local work, as one compact JSON object with
// its fields in this order: `account` (or null), `settings`, `queue`,
// `edits`, `to_file`, `version`, `update` (or null). Each record is written by
// its own writer, so the text is built here and handed on as it is. Nobody
// signed in gives the empty snapshot without reading the store; the first
// failed read fails the whole snapshot.
model::Result<std::string> write_snapshot(Host& host);

Reply snapshot(Host& host, Arguments& args);

}  // namespace commands
