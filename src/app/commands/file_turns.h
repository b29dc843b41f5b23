#pragma once

#include <string>

namespace commands {

// One open-for-editing at a time per account and workspace file: a second
// call for the same file waits here and then finds the copy the first made,
// instead of beginning and downloading a copy of its own. Calls for other
// files never wait on each other.
class FileTurn {
 public:
  FileTurn(const std::string& account, const std::string& file_uuid);
  ~FileTurn();
  FileTurn(const FileTurn&) = delete;
  FileTurn& operator=(const FileTurn&) = delete;

 private:
  std::string key_;
};

}  // namespace commands
