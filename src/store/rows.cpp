/*
 * Runs one statement, or one transaction, per call on a leased connection and turns its outcome
 * into a result. The readers and the writer that take a directory build on `query`, which keeps
 * the lease and the statement together so that the connection outlasts the stepping. Both readers
 * look only at column 0 and require text there, so an SQL NULL is an error while an absent row is
 * not.
 */
#include "store/rows.h"

namespace store::rows {
namespace {

model::Error not_text() { return model::Error::sql("payload column does not hold text"); }

}  // namespace

model::Error no_row() { return model::Error::sql("query returned no rows"); }

// SQLite refuses a BEGIN inside an open transaction, so `body` should use the connection it is
// given and not start another transaction on a held one.
model::Status in_transaction(const std::filesystem::path& directory,
                             const std::function<model::Status(Connection&)>& body) {
  auto db = Lease::open(directory);
  if (!db) return std::move(db).error();
  Connection& connection = **db;
  if (auto begun = connection.execute("BEGIN"); !begun) return begun;
  auto done = body(connection);
  // A failed COMMIT, say on a busy database, can leave the transaction open; its error becomes the
  // result and the rollback below ends it.
  if (done) done = connection.execute("COMMIT");
  // The first error is the one worth reporting; a failed rollback still
  // leaves nothing behind once the connection closes.
  if (!done && connection.in_transaction()) (void)connection.execute("ROLLBACK");
  return done;
}

model::Result<int> write(Connection& db, std::string_view sql, std::initializer_list<std::string_view> parameters) {
  auto statement = db.query(sql, parameters);
  if (!statement) return std::move(statement).error();
  auto stepped = statement->step();
  if (!stepped) return std::move(stepped).error();
  return db.changes();
}

model::Result<Query> query(const std::filesystem::path& directory, std::string_view sql,
                           std::initializer_list<std::string_view> parameters, Sync sync) {
  auto db = Lease::open(directory, sync);
  if (!db) return std::move(db).error();
  auto statement = (*db)->query(sql, parameters);
  if (!statement) return std::move(statement).error();
  return Query{std::move(db).value(), std::move(statement).value()};
}

model::Result<int> write(const std::filesystem::path& directory, std::string_view sql,
                         std::initializer_list<std::string_view> parameters, Sync sync) {
  auto run = query(directory, sql, parameters, sync);
  if (!run) return std::move(run).error();
  auto stepped = run->statement.step();
  if (!stepped) return std::move(stepped).error();
  // Read while the lease is still held, since a later write on a shared connection would replace
  // the count.
  return run->db->changes();
}

model::Result<std::optional<std::string>> first(const std::filesystem::path& directory, std::string_view sql,
                                                std::initializer_list<std::string_view> parameters) {
  auto run = query(directory, sql, parameters);
  if (!run) return std::move(run).error();
  auto row = run->statement.step();
  if (!row) return std::move(row).error();
  if (!*row) return std::optional<std::string>();
  auto text = run->statement.text(0);
  if (!text) return not_text();
  // Copied because the view points into the statement, which goes when this returns.
  return std::optional<std::string>(std::string(*text));
}

model::Status each(const std::filesystem::path& directory, std::string_view sql,
                   std::initializer_list<std::string_view> parameters,
                   const std::function<model::Status(std::string_view)>& visit) {
  auto run = query(directory, sql, parameters);
  if (!run) return std::move(run).error();
  while (true) {
    auto row = run->statement.step();
    if (!row) return std::move(row).error();
    if (!*row) return {};
    // Valid only until the next step, so `visit` must copy what it keeps.
    auto text = run->statement.text(0);
    if (!text) return not_text();
    if (auto visited = visit(*text); !visited) return visited;
  }
}

}  // namespace store::rows
