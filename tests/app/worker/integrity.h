/*
 * Opens the store's database read-only through SQLite and returns the first row of its integrity
 * check, or an empty string when a step fails, so comparing with "ok" covers both cases.
 */
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace worker_test {

// What PRAGMA integrity_check says of the store in `directory`.
inline std::string integrity(const std::filesystem::path& directory) {
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2((directory / "queue.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      // Copied before the statement is finalized, which frees the column's text.
      answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return answer;
}

}  // namespace worker_test
