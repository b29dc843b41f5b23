#pragma once

#include <string>

#include "model/error.h"

namespace commands {

// The text a command answers for `error`: its display text unchanged, no
// prefix, no code, no log line. The page recognises some of these texts
// word for word.
std::string message(const model::Error& error);

}  // namespace commands
