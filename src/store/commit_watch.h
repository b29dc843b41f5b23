#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "store/connection.h"

namespace store {

class Store;

// Tells a reader that keeps what it read from the store whether that is still
// current: whether any connection, of this process or another, has committed
// to the database since the reader last asked. It keeps a connection of its
// own, which only ever asks SQLite's count of other connections' commits and
// holds no lock between questions. Used by one thread at a time.
class CommitWatch {
 public:
  // True when nothing was committed to `store`'s database between the last
  // call that answered for the same database and this one. The first call,
  // a call for another database and any call after one that failed answer
  // false, as does a failure to ask.
  bool quiet_since_last(const Store& store);

 private:
  std::filesystem::path directory_;
  std::optional<Connection> connection_;
  std::optional<std::int64_t> version_;
};

}  // namespace store
