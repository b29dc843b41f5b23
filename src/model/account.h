#pragma once

#include <string>

namespace model {

// The signed-in workspace user.
struct Account {
  std::string origin;
  std::string user_uuid;
  std::string tenant_id;
  std::string name;
  std::string workspace_name;

  bool operator==(const Account&) const = default;

  // Lowercase hex SHA-256 of origin ":" tenant_id ":" user_uuid; the key of
  // everything this account keeps on this computer.
  std::string id() const;
};

}  // namespace model
