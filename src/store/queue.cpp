/*
 * Keeps queue items as JSON payloads in the `queue` table, with the cancel request in a column
 * beside them. Single statements go through the `rows` helpers; the batch insert takes its own
 * lease so that one transaction covers many statements. Saves rewrite the payload whole but not
 * the cancel column, so saving an item cannot wipe out a request made meanwhile.
 */
#include <nlohmann/json.hpp>

#include "store/connection.h"
#include "store/held_connection.h"
#include "store/rows.h"
#include "store/store.h"
#include "store/unfinished.h"

namespace store {

using model::QueueItem;

// True when a row was added. An id already in the queue is ignored rather than reported, so the
// count is 0 and the answer false.
model::Result<bool> Store::insert(const QueueItem& item) const {
  auto payload = model::to_json(item);
  if (!payload) return std::move(payload).error();
  auto added = rows::write(directory_, "INSERT OR IGNORE INTO queue(id, account, payload) VALUES (?1, ?2, ?3)",
                           {item.id, item.account, *payload});
  if (!added) return std::move(added).error();
  return *added == 1;
}

namespace {

// Returns with the transaction still open when converting or inserting an item fails; the caller
// has to roll it back.
model::Status insert_each(Connection& db, const std::vector<QueueItem>& items) {
  if (auto begun = db.execute("BEGIN"); !begun) return begun;
  for (const QueueItem& item : items) {
    auto payload = model::to_json(item);
    if (!payload) return std::move(payload).error();
    // A plain INSERT, unlike the one in `insert`: a duplicate id fails the whole batch. With items
    // a, b, a the third step fails and the rollback takes out the first two.
    auto statement =
        db.query("INSERT INTO queue(id, account, payload) VALUES (?1, ?2, ?3)", {item.id, item.account, *payload});
    if (!statement) return std::move(statement).error();
    if (auto inserted = statement->step(); !inserted) return std::move(inserted).error();
  }
  return db.execute("COMMIT");
}

}  // namespace

model::Status Store::insert_batch(const std::vector<QueueItem>& items) const {
  auto db = Lease::open(directory_);
  if (!db) return std::move(db).error();
  auto done = insert_each(**db, items);
  // The first error is the one worth reporting; a failed rollback still
  // leaves nothing behind once the connection closes.
  if (!done && (*db)->in_transaction()) (void)(*db)->execute("ROLLBACK");
  return done;
}

model::Result<QueueItem> Store::item(const std::string& account, const std::string& id) const {
  return rows::read<QueueItem>(directory_, "SELECT payload FROM queue WHERE account=?1 AND id=?2", {account, id});
}

model::Result<std::vector<QueueItem>> Store::list(const std::string& account) const {
  return rows::read_all<QueueItem>(
      directory_, "SELECT payload FROM queue WHERE account=?1 ORDER BY created_at, rowid", {account});
}

model::Status Store::list_texts(const std::string& account, const TextVisitor& visit) const {
  return rows::each(directory_, "SELECT payload FROM queue WHERE account=?1 ORDER BY created_at, rowid", {account},
                    visit);
}

// The ids travel as one JSON array in a single parameter, so the statement is the same for any
// number of them; an empty list becomes `[]` and finds nothing. Repeats are kept: asking for a, b,
// a when only a is queued gives a twice.
model::Result<std::vector<std::string>> Store::ids_among(const std::string& account,
                                                        const std::vector<std::string>& ids) const {
  std::vector<std::string> found;
  // The cross join keeps SQLite from walking the account's rows instead of
  // looking each id up.
  auto walked = rows::each(directory_,
                           "SELECT queue.id FROM json_each(?1) AS wanted CROSS JOIN queue ON queue.id = wanted.value "
                           "WHERE queue.account=?2",
                           {nlohmann::json(ids).dump(), account}, [&found](std::string_view id) -> model::Status {
                             found.emplace_back(id);
                             return {};
                           });
  if (!walked) return std::move(walked).error();
  return found;
}

// A payload with no `spool` extracts as SQL NULL, which is not text, so `rows::each` stops there
// with an error instead of skipping the row.
model::Status Store::list_spools(const std::string& account, const TextVisitor& visit) const {
  return rows::each(directory_, "SELECT json_extract(payload, '$.spool') FROM queue WHERE account=?1", {account},
                    visit);
}

model::Result<std::vector<QueueItem>> Store::unfinished(const std::string& account) const {
  // The same condition as the index's, word for word, so that SQLite reads
  // the index instead of every payload.
  static const std::string query =
      "SELECT payload FROM queue WHERE account=?1 AND " + unfinished_condition + " ORDER BY created_at, rowid";
  return rows::read_all<QueueItem>(directory_, query, {account});
}

namespace {

model::Status update(const std::filesystem::path& directory, const QueueItem& item, Sync sync) {
  auto payload = model::to_json(item);
  if (!payload) return std::move(payload).error();
  // The cancel request has a column of its own, which this leaves alone.
  auto changed = rows::write(directory, "UPDATE queue SET payload=?1 WHERE id=?2 AND account=?3",
                             {*payload, item.id, item.account}, sync);
  if (!changed) return std::move(changed).error();
  // SQLite counts matched rows even when the new payload equals the old, so a count of 0 means
  // that no row has this id under this account.
  if (*changed != 1) return model::Error::invalid("This queue item is unavailable");
  return {};
}

}  // namespace

model::Status Store::save(const QueueItem& item) const { return update(directory_, item, Sync::Full); }

// Does not wait for the sync that `save` asks for; after a power cut the row may be back at an
// earlier payload.
model::Status Store::save_progress(const QueueItem& item) const { return update(directory_, item, Sync::Deferred); }

// Succeeds even when no row matches, where `save` would report an error.
model::Status Store::request_cancel(const std::string& account, const std::string& id) const {
  auto changed =
      rows::write(directory_, "UPDATE queue SET cancel_requested=1 WHERE account=?1 AND id=?2", {account, id});
  if (!changed) return std::move(changed).error();
  return {};
}

model::Result<bool> Store::cancellation_requested(const std::string& account, const std::string& id) const {
  auto run = rows::query(directory_, "SELECT cancel_requested FROM queue WHERE account=?1 AND id=?2", {account, id});
  if (!run) return std::move(run).error();
  auto row = run->statement.step();
  if (!row) return std::move(row).error();
  // A missing item is an error, not an answer of false, so a caller can tell it from one that
  // nobody asked to cancel.
  if (!*row) return rows::no_row();
  return run->statement.integer(0) != 0;
}

}  // namespace store
