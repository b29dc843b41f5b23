/*
 * Keeps the watched-file rows: each holds a file's JSON record as payload, with id, account and
 * path in columns beside it. Reads and deletes match account and id together, so an id of another
 * account matches no row. Both ways of writing turn their records into JSON before they touch the
 * database and share one upsert statement; filing runs it in the same transaction as its queue
 * insert.
 */
#include "store/rows.h"
#include "store/store.h"
#include "model/utf8.h"

namespace store {

using model::WatchedFile;

model::Result<WatchedFile> Store::watched_file(const std::string& account, const std::string& id) const {
  return rows::read<WatchedFile>(directory_, "SELECT payload FROM watched WHERE account=?1 AND id=?2", {account, id});
}

model::Result<std::vector<WatchedFile>> Store::watched_files(const std::string& account) const {
  // created_at counts whole seconds, so rowid settles the order of files added within the same
  // second.
  return rows::read_all<WatchedFile>(
      directory_, "SELECT payload FROM watched WHERE account=?1 ORDER BY created_at, rowid", {account});
}

namespace {

// The path column keeps the text of the first insert; a later put of the
// same id replaces only the payload.
constexpr std::string_view put_watched_sql =
    "INSERT INTO watched(id, account, path, payload) VALUES (?1, ?2, ?3, ?4)\n"
    "ON CONFLICT(id) DO UPDATE SET payload=excluded.payload WHERE watched.account=excluded.account";

}  // namespace

model::Status Store::put_watched(const std::string& account, const std::string& id, const std::filesystem::path& path,
                                 const WatchedFile& file) const {
  auto payload = model::to_json(file);
  if (!payload) return std::move(payload).error();
  auto written = rows::write(directory_, put_watched_sql, {id, account, model::utf8_lossy(path.native()), *payload});
  if (!written) return std::move(written).error();
  return {};
}

model::Status Store::insert_filing(const model::QueueItem& item, const WatchedFile& file) const {
  auto item_payload = model::to_json(item);
  if (!item_payload) return std::move(item_payload).error();
  auto file_payload = model::to_json(file);
  if (!file_payload) return std::move(file_payload).error();
  return rows::in_transaction(directory_, [&](Connection& db) -> model::Status {
    // A plain insert: an item id that is already queued fails here, and the watched file is then
    // not written either. source_identity stays NULL, which SQLite's UNIQUE treats as distinct, so
    // filings never collide on it.
    auto added = rows::write(db, "INSERT INTO queue(id, account, payload) VALUES (?1, ?2, ?3)",
                             {item.id, item.account, *item_payload});
    if (!added) return std::move(added).error();
    auto written =
        rows::write(db, put_watched_sql, {file.id, file.account, model::utf8_lossy(file.path.native()), *file_payload});
    if (!written) return std::move(written).error();
    return {};
  });
}

model::Status Store::delete_watched(const std::string& account, const std::string& id) const {
  auto deleted = rows::write(directory_, "DELETE FROM watched WHERE account=?1 AND id=?2", {account, id});
  if (!deleted) return std::move(deleted).error();
  return {};
}

}  // namespace store
