#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fake_workspace.h"

namespace worker_test {

// The arguments that run `worker_driver` on the store in `data` for the
// account of user `user` in tenant `tenant` against `fake`.
inline std::vector<std::string> driver_arguments(const std::string& data, test_support::FakeWorkspace& fake,
                                                 const std::string& user, const std::string& tenant) {
  std::vector<std::string> arguments{WORKER_DRIVER, "--data", data,          "--origin", fake.origin(), "--user",
                                     user,          "--tenant", tenant,      "--ca",     fake.ca_file(), "--pause-ms",
                                     "20"};
  for (const std::string& host :
       {std::string(test_support::FakeWorkspace::workspace_host), test_support::FakeWorkspace::storage_host()}) {
    arguments.push_back("--resolve");
    arguments.push_back(host + ":" + std::to_string(fake.port()) + ":127.0.0.1");
  }
  return arguments;
}

// What PRAGMA integrity_check says of the store in `directory`.
inline std::string integrity(const std::filesystem::path& directory) {
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2((directory / "queue.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return answer;
}

}  // namespace worker_test
