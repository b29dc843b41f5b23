#pragma once

#include <filesystem>

#include "model/error.h"

namespace watched {

// `Error::io` for the system call `call` on `path` that just failed, with
// errno's text. Call it right after the failure, before anything that may
// change errno.
model::Error io_error(const char* call, const std::filesystem::path& path);

}  // namespace watched
