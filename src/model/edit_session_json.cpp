/*
 * Converts edit sessions and their states to and from JSON. One table names the states and another
 * ties each session member to its JSON name, and the codecs below only pass calls on to them.
 */
#include "model/record_json.h"

namespace model {
namespace {

// Matched to the enumerators by position: `Saving` is third there and "saving" third here.
// Reordering one side alone would turn saved states into others.
const JsonEnum<EditState> edit_state_names("EditState", {"opening", "editing", "saving", "conflict", "failed"});

// No field is marked `omit_when_none` or `or_default`, so the optional members are not dropped
// when unset. Text written under an old name no longer matches once a name here changes.
const JsonRecord<EditSession> session_schema("EditSession", {
    json_field<&EditSession::id>("id"),
    json_field<&EditSession::account>("account"),
    json_field<&EditSession::file_uuid>("file_uuid"),
    json_field<&EditSession::file_name>("file_name"),
    json_field<&EditSession::local_path>("local_path"),
    json_field<&EditSession::base_version>("base_version"),
    json_field<&EditSession::synced_checksum>("synced_checksum"),
    json_field<&EditSession::state>("state"),
    json_field<&EditSession::pending_item>("pending_item"),
    json_field<&EditSession::saved_version>("saved_version"),
    json_field<&EditSession::saved_at>("saved_at"),
    json_field<&EditSession::closing>("closing"),
    json_field<&EditSession::copy_to>("copy_to"),
});

}  // namespace

void JsonCodec<EditState>::write(JsonWriter& writer, const EditState& value) { edit_state_names.write(writer, value); }
Result<EditState> JsonCodec<EditState>::read(const JsonValue& value) { return edit_state_names.read(value); }
bool JsonCodec<EditState>::read_exact(JsonExactReader& in, EditState* out) { return edit_state_names.read_exact(in, out); }

void JsonCodec<EditSession>::write(JsonWriter& writer, const EditSession& value) { session_schema.write(writer, value); }
Result<EditSession> JsonCodec<EditSession>::read(const JsonValue& value) { return session_schema.read(value); }
bool JsonCodec<EditSession>::read_exact(JsonExactReader& in, EditSession* out) {
  return session_schema.read_exact(in, out);
}

MODEL_JSON_INSTANTIATE(EditSession)

}  // namespace model
