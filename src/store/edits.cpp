/*
 * Keeps edit sessions as JSON payloads in the `edits` table and turns them back into objects on
 * reading. Statements run through the `rows` helpers, which take the connection this thread holds
 * for the directory or open one for the call. Writes convert to JSON before touching the database,
 * so a session that cannot be converted changes nothing. One operation spans two tables: it adds a
 * queue item and its session in a single transaction.
 */
#include "store/rows.h"
#include "store/store.h"

namespace store {

using model::EditSession;

model::Result<EditSession> Store::edit(const std::string& account, const std::string& id) const {
  return rows::read<EditSession>(directory_, "SELECT payload FROM edits WHERE account=?1 AND id=?2", {account, id});
}

model::Result<std::vector<EditSession>> Store::edits(const std::string& account) const {
  return rows::read_all<EditSession>(
      directory_, "SELECT payload FROM edits WHERE account=?1 ORDER BY created_at, rowid", {account});
}

model::Status Store::edits_texts(const std::string& account, const TextVisitor& visit) const {
  return rows::each(directory_, "SELECT payload FROM edits WHERE account=?1 ORDER BY created_at, rowid", {account},
                    visit);
}

model::Result<std::vector<EditSession>> Store::all_edits() const {
  return rows::read_all<EditSession>(directory_, "SELECT payload FROM edits ORDER BY created_at, rowid", {});
}

namespace {

// An id held by another account is left as it is, without an error.
constexpr std::string_view put_edit_sql =
    "INSERT INTO edits(id, account, payload) VALUES (?1, ?2, ?3)\n"
    "ON CONFLICT(id) DO UPDATE SET payload=excluded.payload WHERE edits.account=excluded.account";

}  // namespace

// The changed-row count is dropped, so success does not tell a stored session from one ignored
// because another account holds the id.
model::Status Store::put_edit(const std::string& account, const std::string& id, const EditSession& session) const {
  auto payload = model::to_json(session);
  if (!payload) return std::move(payload).error();
  auto written = rows::write(directory_, put_edit_sql, {id, account, *payload});
  if (!written) return std::move(written).error();
  return {};
}

// True when the item was new and the transaction committed; false when the queue insert was
// ignored, for instance for an id already queued, and then the session is not written either.
model::Result<bool> Store::insert_version(const model::QueueItem& item, const EditSession& session) const {
  auto item_payload = model::to_json(item);
  if (!item_payload) return std::move(item_payload).error();
  auto session_payload = model::to_json(session);
  if (!session_payload) return std::move(session_payload).error();
  bool inserted = false;
  auto done = rows::in_transaction(directory_, [&](Connection& db) -> model::Status {
    auto added = rows::write(db, "INSERT OR IGNORE INTO queue(id, account, payload) VALUES (?1, ?2, ?3)",
                             {item.id, item.account, *item_payload});
    if (!added) return std::move(added).error();
    inserted = *added == 1;
    if (!inserted) return {};
    auto written = rows::write(db, put_edit_sql, {session.id, session.account, *session_payload});
    if (!written) return std::move(written).error();
    return {};
  });
  // Checked before `inserted`, which is already true if the session write or the commit then fails
  // and the item is rolled back.
  if (!done) return std::move(done).error();
  return inserted;
}

model::Status Store::delete_edit(const std::string& account, const std::string& id) const {
  auto deleted = rows::write(directory_, "DELETE FROM edits WHERE account=?1 AND id=?2", {account, id});
  if (!deleted) return std::move(deleted).error();
  return {};
}

}  // namespace store
