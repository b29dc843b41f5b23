/*
 * Maps a watched file and its state to JSON through one table each, which writing, reading and
 * exact reading share.
 */
#include "model/record_json.h"

namespace model {
namespace {

// Follows the order of the enumerators in `WatchedState`: ToFile, Filing, Filed, Dismissed. The
// list does not name them, so both must change together.
const JsonEnum<WatchedState> watched_state_names("WatchedState", {"to_file", "filing", "filed", "dismissed"});

// No field is marked `or_default()`. `queue_item` is optional but lacks the `omit_when_none()`
// that `existing` has in the watched folder's table.
const JsonRecord<WatchedFile> file_schema("WatchedFile", {
    json_field<&WatchedFile::id>("id"),
    json_field<&WatchedFile::account>("account"),
    json_field<&WatchedFile::path>("path"),
    json_field<&WatchedFile::file_name>("file_name"),
    json_field<&WatchedFile::file_size>("file_size"),
    json_field<&WatchedFile::modified>("modified"),
    json_field<&WatchedFile::detected_at>("detected_at"),
    json_field<&WatchedFile::state>("state"),
    json_field<&WatchedFile::queue_item>("queue_item"),
});

}  // namespace

void JsonCodec<WatchedState>::write(JsonWriter& writer, const WatchedState& value) { watched_state_names.write(writer, value); }
Result<WatchedState> JsonCodec<WatchedState>::read(const JsonValue& value) { return watched_state_names.read(value); }
bool JsonCodec<WatchedState>::read_exact(JsonExactReader& in, WatchedState* out) {
  return watched_state_names.read_exact(in, out);
}

void JsonCodec<WatchedFile>::write(JsonWriter& writer, const WatchedFile& value) { file_schema.write(writer, value); }
Result<WatchedFile> JsonCodec<WatchedFile>::read(const JsonValue& value) { return file_schema.read(value); }
bool JsonCodec<WatchedFile>::read_exact(JsonExactReader& in, WatchedFile* out) {
  return file_schema.read_exact(in, out);
}

// Names the record only; its state type is used inside it as a field.
MODEL_JSON_INSTANTIATE(WatchedFile)

}  // namespace model
