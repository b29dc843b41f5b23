#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

namespace open_files {

// Whether some program holds a file open.
enum class Presence {
  Open,
  Closed,  // nobody holds it; only said of the six Office document types
  Unsure,
};

// The question the idle finish and the replacement of stale copies ask before
// they throw a local copy away. Never fails: every difficulty is Unsure.
class OpenFiles {
 public:
  virtual ~OpenFiles() = default;
  virtual Presence presence(const std::filesystem::path& path) = 0;
};

// Looks for the lock files that office programs leave beside an open
// document, then asks lsof.
class SystemOpenFiles : public OpenFiles {
 public:
  struct Options {
    // The first entry that exists is run; a bare name is looked up on the
    // search path.
    std::vector<std::filesystem::path> programs{"/usr/bin/lsof", "/usr/sbin/lsof", "lsof"};
    // lsof can hang on a stale network mount, and the worker waits for it.
    std::chrono::milliseconds time_limit{10'000};
  };

  SystemOpenFiles() = default;
  explicit SystemOpenFiles(Options options) : options_(std::move(options)) {}

  Presence presence(const std::filesystem::path& path) override;

 private:
  Options options_;
};

}  // namespace open_files
