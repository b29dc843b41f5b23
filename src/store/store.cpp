#include "store/store.h"

#include <system_error>

#include "store/connection.h"
#include "store/unfinished.h"

namespace store {
namespace {

namespace fs = std::filesystem;

// Run on every start: it creates what is missing, changes nothing that
// exists, and records the journal mode and schema version again.
constexpr const char* schema =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS queue ("
    "id TEXT PRIMARY KEY, "
    "account TEXT NOT NULL, "
    "source_identity TEXT, "
    "payload TEXT NOT NULL, "
    "created_at INTEGER NOT NULL DEFAULT (unixepoch()), "
    "cancel_requested INTEGER NOT NULL DEFAULT 0, "
    "UNIQUE(account, source_identity));"
    "CREATE INDEX IF NOT EXISTS queue_account ON queue(account, created_at);"
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, payload TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS edits ("
    "id TEXT PRIMARY KEY, "
    "account TEXT NOT NULL, "
    "payload TEXT NOT NULL, "
    "created_at INTEGER NOT NULL DEFAULT (unixepoch()));"
    "CREATE INDEX IF NOT EXISTS edits_account ON edits(account, created_at);"
    "CREATE TABLE IF NOT EXISTS watched ("
    "id TEXT PRIMARY KEY, "
    "account TEXT NOT NULL, "
    "path TEXT NOT NULL, "
    "payload TEXT NOT NULL, "
    "created_at INTEGER NOT NULL DEFAULT (unixepoch()), "
    "UNIQUE(account, path));"
    // The folder scan lists an account's watched files on every pass, in
    // this order; without it each listing sorts the whole table.
    "CREATE INDEX IF NOT EXISTS watched_account ON watched(account, created_at);"
    "PRAGMA user_version=3;";

model::Error io_failure(const char* action, const fs::path& path, const std::error_code& error) {
  return model::Error::io(std::string(action) + " " + path.string() + ": " + error.message());
}

}  // namespace

std::uint64_t Store::stored_bytes() const {
  std::uint64_t total = 0;
  for (const char* file : {"queue.sqlite", "queue.sqlite-wal"}) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(directory_ / file, error);
    if (!error) total += size;
  }
  return total;
}

model::Result<Store> Store::open(const fs::path& directory) {
  std::error_code error;
  const fs::path spool = directory / "spool";
  fs::create_directories(spool, error);
  if (error) return io_failure("cannot create", spool, error);
  // The queue names the user's files and the spool holds copies of them.
  fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error) return io_failure("cannot restrict", directory, error);

  auto db = Connection::open(directory);
  if (!db) return std::move(db).error();
  if (auto created = db->execute(schema); !created) return std::move(created).error();
  const std::string unfinished_index =
      "CREATE INDEX IF NOT EXISTS queue_unfinished ON queue(account, created_at) WHERE " + unfinished_condition;
  if (auto created = db->execute(unfinished_index.c_str()); !created) return std::move(created).error();
  return Store(directory, std::make_shared<const Connection>(std::move(db).value()));
}

}  // namespace store
