#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/destination.h"

namespace model {

enum class QueueState { Queued, Uploading, Failed, Completed, Cancelling, Cancelled };

inline constexpr std::uint64_t part_size = 5'242'880;
inline constexpr std::uint64_t max_file_size = 5'368'709'120;

// One part that object storage has accepted.
struct UploadPart {
  std::uint64_t PartNumber = 0;
  std::string ETag;

  bool operator==(const UploadPart&) const = default;
};

// The parts as a free-form JSON list for the body that completes an upload;
// its objects keep their keys sorted, so "ETag" comes before "PartNumber".
nlohmann::json free_form(const std::vector<UploadPart>& parts);

// The workspace file that an upload replaces with a new version.
struct VersionTarget {
  std::string file_uuid;
  std::string client_uuid;
  std::uint32_t base_version = 0;
  std::string edit_id;

  bool operator==(const VersionTarget&) const = default;
};

// One file on its way into the workspace.
struct QueueItem {
  std::string id;
  std::optional<std::string> operation_uuid;
  std::string account;
  std::filesystem::path source;
  std::filesystem::path spool;
  std::string file_name;
  std::uint64_t file_size = 0;
  std::string content_type;
  std::string checksum;
  std::vector<std::string> part_checksums;
  std::optional<Destination> destination;
  QueueState state = QueueState::Queued;
  std::optional<std::string> session;
  std::vector<UploadPart> parts;
  std::optional<std::string> web_url;
  std::optional<std::string> error;
  std::uint32_t attempts = 0;
  std::uint64_t retry_at = 0;
  std::optional<VersionTarget> version_of;

  bool operator==(const QueueItem&) const = default;

  // Parks the item until two-factor set-up (`now`: Unix seconds).
  void wait_for_two_factor(std::uint64_t now);
  // Starts the upload over as a new operation.
  void restart_expired_upload();
};

}  // namespace model
