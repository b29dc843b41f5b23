#include "app/worker/upload_records.h"

#include <string>

#include "app/network/answer_bounds.h"

namespace worker {

std::optional<std::string> Transport::part_address(std::size_t index) const {
  if (url) return url;
  auto found = parts.find(std::to_string(index + 1));
  if (found == parts.end()) return std::nullopt;
  return found->second;
}

}  // namespace worker

namespace model {
namespace {

using worker::Envelope;
using worker::RemoteFile;
using worker::RequestItemOutcome;
using worker::Session;
using worker::Transport;

// A session without "transport", and a transport without "parts", read as
// empty; null in either place is an error. Array forms may stop early only
// where the fields left out read so.
const JsonRecord<Transport> transport_schema("Transport", {
    json_field<&Transport::url>("url"),
    json_field<&Transport::parts>("parts").or_default(),
});

const JsonRecord<RemoteFile> remote_file_schema("RemoteFile", {
    json_field<&RemoteFile::web_url>("web_url"),
    json_field<&RemoteFile::version>("version"),
});

// An outcome that leaves out "attached" comes with a file the workspace
// already holds: it reads as not attached rather than failing the upload.
const JsonRecord<RequestItemOutcome> request_item_schema("RequestItemOutcome", {
    json_field<&RequestItemOutcome::name>("name"),
    json_field<&RequestItemOutcome::request>("request"),
    json_field<&RequestItemOutcome::attached>("attached").or_default(),
});

const JsonRecord<Session> session_schema("Session", {
    json_field<&Session::uuid>("uuid"),
    json_field<&Session::status>("status"),
    json_field<&Session::transport>("transport").or_default(),
    json_field<&Session::file>("file"),
    json_field<&Session::request_item>("request_item").or_default(),
});

const JsonRecord<Envelope> envelope_schema("Envelope", {
    json_field<&Envelope::data>("data"),
});

// What the worker keeps of an answer in the queue item, which the page
// shows, holds no more than such a text may: the session's uuid as an
// identifier, the file's web address as an address. The storage addresses
// are neither kept nor shown, and signed ones can be long.
template <typename Record>
Result<Record> within_bounds(Result<Record> record, std::string Record::*kept,
                             Status (*check)(std::string_view)) {
  if (!record) return record;
  if (auto held = check((*record).*kept); !held) return std::move(held).error();
  return record;
}

}  // namespace

void JsonCodec<Transport>::write(JsonWriter& writer, const Transport& value) { transport_schema.write(writer, value); }
Result<Transport> JsonCodec<Transport>::read(const JsonValue& value) { return transport_schema.read(value); }
void JsonCodec<RemoteFile>::write(JsonWriter& writer, const RemoteFile& value) {
  remote_file_schema.write(writer, value);
}
Result<RemoteFile> JsonCodec<RemoteFile>::read(const JsonValue& value) {
  return within_bounds(remote_file_schema.read(value), &RemoteFile::web_url, network::check_answer_address);
}
void JsonCodec<RequestItemOutcome>::write(JsonWriter& writer, const RequestItemOutcome& value) {
  request_item_schema.write(writer, value);
}
Result<RequestItemOutcome> JsonCodec<RequestItemOutcome>::read(const JsonValue& value) {
  return request_item_schema.read(value);
}
void JsonCodec<Session>::write(JsonWriter& writer, const Session& value) { session_schema.write(writer, value); }
Result<Session> JsonCodec<Session>::read(const JsonValue& value) {
  return within_bounds(session_schema.read(value), &Session::uuid, network::check_answer_text);
}
void JsonCodec<Envelope>::write(JsonWriter& writer, const Envelope& value) { envelope_schema.write(writer, value); }
Result<Envelope> JsonCodec<Envelope>::read(const JsonValue& value) { return envelope_schema.read(value); }

MODEL_JSON_INSTANTIATE(Envelope)

}  // namespace model
