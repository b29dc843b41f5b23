#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace commands {

// The workspace's answer to GET "/files/{}/edit": {"data": EditableFile}.
// A name longer than `network::answer_text_limit` fails the read.
struct EditableFile {
  std::string name;
  std::uint32_t version = 0;
  std::string download_url;
  // The file's size in bytes, when the workspace gives it as a whole number.
  std::optional<std::uint64_t> size;
};

// The most bytes a download of `file` may bring: its size with a margin
// when the workspace gives one, never more than a file the program could
// upload again as a new version.
std::uint64_t download_limit(const EditableFile& file);

struct EditEnvelope {
  EditableFile data;
};

}  // namespace commands
