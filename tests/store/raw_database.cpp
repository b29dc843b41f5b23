/*
 * Runs SQL straight on a store's queue.sqlite through SQLite's C interface and turns a refusal to
 * open, prepare or execute into an exception with SQLite's message.
 */
#include "raw_database.h"

#include <sqlite3.h>

#include <stdexcept>

namespace store_test {

RawDatabase::RawDatabase(const std::filesystem::path& directory) {
  // SQLite creates a missing file here, so a test can build a database before a store has opened
  // the folder. The folder itself must exist.
  if (sqlite3_open((directory / "queue.sqlite").c_str(), &db_) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db_));
  }
}

RawDatabase::~RawDatabase() { sqlite3_close_v2(db_); }

void RawDatabase::exec(const std::string& sql) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
  }
}

std::optional<std::string> RawDatabase::text(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
  }
  std::optional<std::string> value;
  if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
    // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied first.
    value.emplace(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                  static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
  }
  sqlite3_finalize(statement);
  return value;
}

}  // namespace store_test
