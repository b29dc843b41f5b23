#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "model/result.h"
#include "store/connection.h"

namespace store {

class BackgroundCheckpoints;
class Store;

// While one lives, the operations of every `Store` on its directory that run
// on the thread that made it share one connection, opened by the first of
// them, instead of each opening and closing its own. Each new connection
// opens the database and its log again, reads the schema and grows and trims
// the heap for its page cache; the upload worker, which makes two store calls
// per part it sends, holds one for each pass. Its commits leave
// copying the log into the database, which waits on two syncs of the disk,
// to a thread of its own. Made, used and dropped on one thread.
class HeldConnection {
 public:
  explicit HeldConnection(const Store& store);
  ~HeldConnection();
  HeldConnection(const HeldConnection&) = delete;
  HeldConnection& operator=(const HeldConnection&) = delete;

 private:
  friend class Lease;

  // Called by a commit that left the log long.
  void checkpoint_soon() noexcept;

  std::filesystem::path directory_;
  // Opened by the first operation; dropped when one leaves it inside a
  // transaction, so that the next starts clean.
  std::optional<Connection> connection_;
  // Leases of it not yet dropped: an operation may run inside another's.
  int leases_ = 0;
  // The one this thread held before, for the other directories.
  HeldConnection* outer_;
  // Started by the first commit that leaves the log long.
  std::unique_ptr<BackgroundCheckpoints> checkpoints_;
};

// The connection of one operation: the one held on this thread for its
// directory, or else one of its own, closed when the lease goes.
class Lease {
 public:
  static model::Result<Lease> open(const std::filesystem::path& directory, Sync sync = Sync::Full);

  Lease(Lease&& other) noexcept;
  Lease& operator=(Lease&&) = delete;
  ~Lease();

  Connection& operator*() { return borrowed_ != nullptr ? *borrowed_->connection_ : *owned_; }
  Connection* operator->() { return &**this; }

 private:
  explicit Lease(HeldConnection* borrowed) : borrowed_(borrowed) { ++borrowed_->leases_; }
  explicit Lease(Connection owned) : owned_(std::move(owned)) {}

  HeldConnection* borrowed_ = nullptr;
  std::optional<Connection> owned_;
};

}  // namespace store
