/*
 * Keeps one connection open and compares SQLite's data_version on it between calls; an unchanged
 * number means no other connection has committed.
 */
#include "store/commit_watch.h"

#include "store/store.h"

namespace store {
namespace {

model::Result<std::int64_t> data_version(Connection& connection) {
  auto statement = connection.query("PRAGMA data_version", {});
  if (!statement) return std::move(statement).error();
  auto row = statement->step();
  if (!row) return std::move(row).error();
  if (!*row) return model::Error::sql("data_version returned no row");
  return statement->integer(0);
}

}  // namespace

bool CommitWatch::quiet_since_last(const Store& store) {
  // The count is the connection's own: a new connection starts another.
  if (!connection_ || directory_.native() != store.directory().native()) {
    // Cleared before the open, so that a failed one leaves no old count to compare with a new
    // connection's.
    version_.reset();
    connection_.reset();
    auto opened = Connection::open(store.directory());
    if (!opened) return false;
    connection_.emplace(std::move(opened).value());
    directory_ = store.directory();
  }
  auto current = data_version(*connection_);
  if (!current) {
    version_.reset();
    connection_.reset();
    return false;
  }
  // An empty version_ equals no number, so the first count read on a new connection answers false
  // and becomes the baseline.
  const bool quiet = version_ == *current;
  version_ = *current;
  return quiet;
}

}  // namespace store
