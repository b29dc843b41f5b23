#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct sqlite3;

namespace store_test {

// A plain SQLite connection to a store's database, for what the store itself
// never does: writing damaged rows, holding locks, reading pragmas.
class RawDatabase {
 public:
  explicit RawDatabase(const std::filesystem::path& directory);
  ~RawDatabase();
  RawDatabase(const RawDatabase&) = delete;
  RawDatabase& operator=(const RawDatabase&) = delete;

  // Runs `sql`; throws when SQLite refuses it.
  void exec(const std::string& sql);
  // The first column of the first row as text; none when there is no row or
  // the column is NULL.
  std::optional<std::string> text(const std::string& sql);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace store_test
