#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "model/result.h"

namespace platform::process {

// How a child process ended.
struct Ended {
  enum class How { Exited, Signalled, TimedOut };
  How how = How::Exited;
  int code = 0;        // the exit code, or the signal number
  std::string output;  // everything it wrote to its standard output
};

// Runs `program` with `arguments` as its argument list (never through a
// shell), its standard input and standard error on /dev/null and its standard
// output collected. A program name without a slash is looked up on the search
// path. The child gets a process group of its own; when it has not ended
// within `limit`, the whole group is killed and the answer is TimedOut.
// Fails with `Error::io` only when the child cannot be started or waited for.
model::Result<Ended> run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds limit);

}  // namespace platform::process
