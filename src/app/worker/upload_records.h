#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "model/json_codec.h"

// The records in which the workspace answers every call about an upload.
// They are only read, never written or stored. A session's uuid longer than
// `network::answer_text_limit` and a file's web address longer than
// `network::answer_address_limit` fail the read (app/network/answer_bounds.h):
// the worker keeps them in the queue item.

namespace worker {

// Where the bytes of an upload go.
struct Transport {
  // One address for the whole file; when present the parts are not used.
  std::optional<std::string> url;
  // One address per part, under its number in decimal from "1".
  std::map<std::string, std::string> parts;

  bool operator==(const Transport&) const = default;

  // The PUT address of the part with index `index` (from 0), or none.
  std::optional<std::string> part_address(std::size_t index) const;
};

// The file the workspace stored.
struct RemoteFile {
  std::string web_url;
  std::optional<std::uint32_t> version;

  bool operator==(const RemoteFile&) const = default;
};

// What became of filing the upload into a document request.
struct RequestItemOutcome {
  std::optional<std::string> name;
  std::optional<std::string> request;
  bool attached = false;

  bool operator==(const RequestItemOutcome&) const = default;
};

// The upload as the workspace sees it. `status` is "pending" (the workspace
// waits for the bytes), "completed", or anything else for an upload that no
// longer exists (compared byte for byte).
struct Session {
  std::string uuid;
  std::string status;
  Transport transport;
  std::optional<RemoteFile> file;
  std::optional<RequestItemOutcome> request_item;

  bool operator==(const Session&) const = default;
};

struct Envelope {
  Session data;

  bool operator==(const Envelope&) const = default;
};

}  // namespace worker

namespace model {

MODEL_JSON_CODEC(worker::Transport);
MODEL_JSON_CODEC(worker::RemoteFile);
MODEL_JSON_CODEC(worker::RequestItemOutcome);
MODEL_JSON_CODEC(worker::Session);
MODEL_JSON_CODEC(worker::Envelope);

}  // namespace model
