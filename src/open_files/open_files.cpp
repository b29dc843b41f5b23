/*
 * Answers whether a file is in use, taking the cheap look for lock files first and starting lsof
 * only when that finds none.
 */
#include "open_files/open_files.h"

#include <unistd.h>

#include <optional>
#include <system_error>

#include "open_files/lsof.h"

namespace open_files {
namespace {

// The first program that exists; a bare name is left to the search path.
std::optional<std::filesystem::path> choose(const std::vector<std::filesystem::path>& programs) {
  for (const auto& program : programs) {
    if (!program.has_parent_path()) return program;
    // With an error code, a failed check does not throw and the next candidate is tried.
    std::error_code error;
    if (std::filesystem::exists(program, error)) return program;
  }
  return std::nullopt;
}

}  // namespace

Presence SystemOpenFiles::presence(const std::filesystem::path& path) {
  if (has_lock_file(path)) return Presence::Open;

  auto program = choose(options_.programs);
  if (!program) return Presence::Unsure;
  // `-t` limits the output to process ids, and `--` keeps a path starting with a hyphen from being
  // read as an option.
  auto run = platform::process::run(*program, {"-t", "--", path.string()}, options_.time_limit);
  if (!run) return Presence::Unsure;

  Presence answer = read_lsof(*run, ::getpid());
  // Only Closed is weakened here; Open stands for any file type.
  if (answer == Presence::Closed && !closes_visibly(path)) return Presence::Unsure;
  return answer;
}

}  // namespace open_files
