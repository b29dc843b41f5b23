#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace model {

// Where a file goes in the workspace.
struct Destination {
  std::string client_uuid;
  std::string client_name;
  std::optional<std::string> folder_uuid;
  std::string folder_name;
  std::string destination;  // "root", "uploads" or "folder"
  std::optional<std::string> task_uuid;
  std::optional<std::string> task_name;
  std::optional<std::string> request_item_uuid;
  std::optional<std::string> request_item_name;

  bool operator==(const Destination&) const = default;

  // The destination members of the body that starts an upload (a map, so its
  // keys are written in ascending byte order).
  nlohmann::json upload_fields() const;
};

}  // namespace model
