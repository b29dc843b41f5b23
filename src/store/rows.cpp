#include "store/rows.h"

#include "store/connection.h"

namespace store::rows {
namespace {

model::Error not_text() { return model::Error::sql("payload column does not hold text"); }

}  // namespace

model::Error no_row() { return model::Error::sql("query returned no rows"); }

model::Result<int> write(const std::filesystem::path& directory, std::string_view sql,
                         std::initializer_list<std::string_view> parameters) {
  auto db = Connection::open(directory);
  if (!db) return std::move(db).error();
  auto statement = db->query(sql, parameters);
  if (!statement) return std::move(statement).error();
  auto stepped = statement->step();
  if (!stepped) return std::move(stepped).error();
  return db->changes();
}

model::Result<std::optional<std::string>> first(const std::filesystem::path& directory, std::string_view sql,
                                                std::initializer_list<std::string_view> parameters) {
  auto db = Connection::open(directory);
  if (!db) return std::move(db).error();
  auto statement = db->query(sql, parameters);
  if (!statement) return std::move(statement).error();
  auto row = statement->step();
  if (!row) return std::move(row).error();
  if (!*row) return std::optional<std::string>();
  auto text = statement->text(0);
  if (!text) return not_text();
  return std::optional<std::string>(std::string(*text));
}

model::Status each(const std::filesystem::path& directory, std::string_view sql,
                   std::initializer_list<std::string_view> parameters,
                   const std::function<model::Status(std::string_view)>& visit) {
  auto db = Connection::open(directory);
  if (!db) return std::move(db).error();
  auto statement = db->query(sql, parameters);
  if (!statement) return std::move(statement).error();
  while (true) {
    auto row = statement->step();
    if (!row) return std::move(row).error();
    if (!*row) return {};
    auto text = statement->text(0);
    if (!text) return not_text();
    if (auto visited = visit(*text); !visited) return visited;
  }
}

}  // namespace store::rows
