#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "model/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// One prepared statement; finalized when it goes.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  // Advances to the next row: true while there is one.
  model::Result<bool> step();
  // The column of the current row as text; none when it holds another type.
  std::optional<std::string_view> text(int column) const;
  std::int64_t integer(int column) const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}

  sqlite3* db_;
  sqlite3_stmt* statement_;
};

// How a connection's commits reach the disk. In the store's write-ahead log
// a `Deferred` commit is not synced: a power cut can lose it (never the
// database's consistency), and the next synced commit or checkpoint makes
// it durable too.
enum class Sync { Full, Deferred };

// One connection to "queue.sqlite", used by one thread and closed when it goes.
class Connection {
 public:
  // Opens (or creates) the database in `directory` and sets the 5 second
  // busy timeout; the journal mode is whatever the file records. When the
  // process has no descriptor left for it, it waits for other connections to
  // close theirs until that timeout has passed since the call, and then
  // leaves the connection what is left of it to wait for locks.
  static model::Result<Connection> open(const std::filesystem::path& directory, Sync sync = Sync::Full);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&&) = delete;
  ~Connection();

  // Runs a batch of statements that take no parameters.
  model::Status execute(const char* sql);
  // Prepares `sql` afresh and binds `parameters` as text to ?1, ?2, ...
  model::Result<Statement> query(std::string_view sql, std::initializer_list<std::string_view> parameters);
  // Gives a connection that an earlier call opened, and may have left less,
  // the whole busy timeout for the call that takes it over.
  void renew_busy_timeout();
  // Rows changed by the last finished INSERT, UPDATE or DELETE.
  int changes() const;
  bool in_transaction() const;
  // How the commits made from now on reach the disk.
  model::Status set_sync(Sync sync);
  // From now on a commit that leaves the log `pages` pages long or longer
  // calls `due` (which must not throw) instead of copying the log into the
  // database before it returns, a copy that syncs the disk twice.
  void defer_checkpoints(int pages, std::function<void()> due);
  // Copies as much of the log into the database as it can without waiting
  // for anyone.
  model::Status checkpoint();

 private:
  struct Deferral {
    int pages;
    std::function<void()> due;
  };

  explicit Connection(sqlite3* db) : db_(db) {}
  // One try of `open`; `descriptors_ran_out` tells whether it failed for want
  // of a descriptor.
  static model::Result<Connection> open_now(const std::filesystem::path& directory, Sync sync,
                                            std::chrono::milliseconds busy, bool& descriptors_ran_out);

  sqlite3* db_;
  // None until first set.
  std::optional<Sync> sync_;
  // Where SQLite's commit hook finds it, whatever moves the connection.
  std::unique_ptr<Deferral> deferral_;
};

namespace testing {

// Puts `timeout` in place of the 5 seconds, for tests that wait it out.
void set_busy_timeout(std::chrono::milliseconds timeout);

}  // namespace testing

}  // namespace store
