#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "model/result.h"

namespace updates {

// The running program as it was started: the file an update replaces and the
// command line a restart runs again.
struct Installation {
  std::filesystem::path program;
  std::vector<std::string> arguments;

  // Must be taken at start-up: once the file is replaced, the kernel's link
  // to the running program names the deleted file.
  static model::Result<Installation> current(int argc, char** argv);
};

// On this system an update package is the new program file itself, an ELF
// executable. It is written beside the program and renamed over it, so the
// program file is either the old one or the whole new one; the new file
// keeps the old one's permission bits. False when anything fails, with the
// old program left in place.
bool replace_program(const std::filesystem::path& program, std::span<const std::uint8_t> package);

// Runs the program file again in place of this process, with the same
// arguments. Returns only on failure.
model::Status restart(const Installation& installation);

}  // namespace updates
