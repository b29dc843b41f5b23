#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/json.h"
#include "model/result.h"
#include "store/connection.h"
#include "store/held_connection.h"

// The few shapes of statement that every table shares; each call opens its
// own connection and closes it before returning, unless the thread holds one
// (`HeldConnection`).
namespace store::rows {

// A statement prepared and bound on the operation's connection; the
// statement goes first, then the connection.
struct Query {
  Lease db;
  Statement statement;
};
model::Result<Query> query(const std::filesystem::path& directory, std::string_view sql,
                           std::initializer_list<std::string_view> parameters, Sync sync = Sync::Full);

// Runs one writing statement; the number of rows it changed.
model::Result<int> write(const std::filesystem::path& directory, std::string_view sql,
                         std::initializer_list<std::string_view> parameters, Sync sync = Sync::Full);

// The text of the first column of the first row; none when there is no row.
model::Result<std::optional<std::string>> first(const std::filesystem::path& directory, std::string_view sql,
                                                std::initializer_list<std::string_view> parameters);

// Hands the text of the first column of each row to `visit` in order; the
// first failure (of the database, a column that is not text, or `visit`)
// ends the walk and is returned.
model::Status each(const std::filesystem::path& directory, std::string_view sql,
                   std::initializer_list<std::string_view> parameters,
                   const std::function<model::Status(std::string_view)>& visit);

model::Error no_row();

// Runs `body` inside one transaction on the operation's connection: committed
// when `body` succeeds, rolled back otherwise, so that it leaves all of its
// rows or none.
model::Status in_transaction(const std::filesystem::path& directory,
                             const std::function<model::Status(Connection&)>& body);

// Runs one writing statement on `db`; the number of rows it changed.
model::Result<int> write(Connection& db, std::string_view sql, std::initializer_list<std::string_view> parameters);

// One record whose payload the statement selects.
template <typename T>
model::Result<T> read(const std::filesystem::path& directory, std::string_view sql,
                      std::initializer_list<std::string_view> parameters) {
  auto payload = first(directory, sql, parameters);
  if (!payload) return std::move(payload).error();
  if (!*payload) return no_row();
  return model::from_json<T>(**payload);
}

// Every record the statement selects, or the first failure and nothing else.
template <typename T>
model::Result<std::vector<T>> read_all(const std::filesystem::path& directory, std::string_view sql,
                                       std::initializer_list<std::string_view> parameters) {
  std::vector<T> records;
  auto walked = each(directory, sql, parameters, [&records](std::string_view payload) -> model::Status {
    auto record = model::from_json<T>(payload);
    if (!record) return std::move(record).error();
    records.push_back(std::move(record).value());
    return {};
  });
  if (!walked) return std::move(walked).error();
  return records;
}

}  // namespace store::rows
