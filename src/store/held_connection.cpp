#include "store/held_connection.h"

#include <exception>
#include <utility>

#include "store/background_checkpoints.h"
#include "store/store.h"

namespace store {
namespace {

thread_local HeldConnection* held_here = nullptr;

// The length at which SQLite itself would copy the log into the database.
constexpr int long_log_pages = 1000;

}  // namespace

HeldConnection::HeldConnection(const Store& store) : directory_(store.directory()), outer_(held_here) {
  held_here = this;
}

HeldConnection::~HeldConnection() { held_here = outer_; }

void HeldConnection::checkpoint_soon() noexcept {
  try {
    if (!checkpoints_) checkpoints_ = std::make_unique<BackgroundCheckpoints>(directory_);
    checkpoints_->request();
  } catch (const std::exception&) {
    // Without a thread for it, the commit copies the log itself, as it would
    // have by default.
    (void)connection_->checkpoint();
  }
}

model::Result<Lease> Lease::open(const std::filesystem::path& directory, Sync sync) {
  HeldConnection* held = held_here;
  while (held != nullptr && held->directory_.native() != directory.native()) held = held->outer_;
  if (held == nullptr) {
    auto own = Connection::open(directory, sync);
    if (!own) return std::move(own).error();
    return Lease(std::move(own).value());
  }
  if (!held->connection_) {
    auto opened = Connection::open(directory, sync);
    if (!opened) return std::move(opened).error();
    held->connection_.emplace(std::move(opened).value());
    held->connection_->defer_checkpoints(long_log_pages, [held] { held->checkpoint_soon(); });
  } else if (held->leases_ == 0) {
    held->connection_->renew_busy_timeout();
  }
  if (auto set = held->connection_->set_sync(sync); !set) return std::move(set).error();
  return Lease(held);
}

Lease::Lease(Lease&& other) noexcept
    : borrowed_(std::exchange(other.borrowed_, nullptr)), owned_(std::move(other.owned_)) {
  other.owned_.reset();
}

Lease::~Lease() {
  if (borrowed_ == nullptr || --borrowed_->leases_ > 0) return;
  // A transaction that its operation could not end would hold the write lock
  // for every later one; closing the connection rolls it back.
  if (borrowed_->connection_ && borrowed_->connection_->in_transaction()) borrowed_->connection_.reset();
}

}  // namespace store
