#pragma once

#include <cstdint>
#include <string>

namespace commands {

// The workspace's answer to GET "/files/{}/edit": {"data": EditableFile}.
struct EditableFile {
  std::string name;
  std::uint32_t version = 0;
  std::string download_url;
};

struct EditEnvelope {
  EditableFile data;
};

}  // namespace commands
