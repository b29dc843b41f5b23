#pragma once

#include <string_view>
#include <sys/types.h>

#include "open_files/open_files.h"
#include "platform/process/child.h"

namespace open_files {

// Whether lsof's output (one process id a line) names a process other than `own`.
bool lists_other_holder(std::string_view output, pid_t own);

// What an lsof run says: Open, or Closed for "nobody holds it" (the caller
// narrows that to Unsure for types other than the Office ones), or Unsure.
Presence read_lsof(const platform::process::Ended& run, pid_t own);

// Whether "nobody holds it" may be trusted for this file: the six Office types.
bool closes_visibly(const std::filesystem::path& path);

// Whether the folder of `path` holds an office lock or owner file.
bool has_lock_file(const std::filesystem::path& path);

}  // namespace open_files
