#pragma once

#include <string>

#include "model/result.h"

namespace platform::opener {

// Hands an address to the program the desktop chose for its scheme (the
// default browser for https).
class Opener {
 public:
  virtual ~Opener() = default;
  // `Error::Io` with the desktop's message when nothing could be started.
  virtual model::Status open(const std::string& uri) = 0;
};

// The desktop's opener (GIO's default handlers); never runs a shell.
Opener& desktop();

}  // namespace platform::opener
