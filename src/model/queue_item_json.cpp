/*
 * Ties the JSON form of a queue item and the types it holds to four tables: one list of state
 * names and three lists of record fields. The codec functions at the end hold no logic and hand
 * each call to the table of their type. Writing, reading and exact reading share that table, so a
 * key changed in it changes for all three at once.
 */
#include "model/record_json.h"

namespace model {
namespace {

// The names stand here without their enumerators, so the pairing rests on order alone. A new state
// needs its name at the matching place, and reordering the list would change what already stored
// text means.
const JsonEnum<QueueState> queue_state_names("QueueState", {
    "queued", "uploading", "failed", "completed", "cancelling", "cancelled",
});

// These keys are capitalised like the members they fill, unlike the lower-case keys of the other
// tables. The string is the stored key, so changing its case changes the format.
const JsonRecord<UploadPart> part_schema("UploadPart", {
    json_field<&UploadPart::PartNumber>("PartNumber"),
    json_field<&UploadPart::ETag>("ETag"),
});

// No field here is marked `or_default()`, in contrast to the last three of the item table.
const JsonRecord<VersionTarget> version_schema("VersionTarget", {
    json_field<&VersionTarget::file_uuid>("file_uuid"),
    json_field<&VersionTarget::client_uuid>("client_uuid"),
    json_field<&VersionTarget::base_version>("base_version"),
    json_field<&VersionTarget::edit_id>("edit_id"),
});

// The positional form may stop after `error`, `attempts` or `retry_at`.
const JsonRecord<QueueItem> item_schema("QueueItem", {
    json_field<&QueueItem::id>("id"),
    json_field<&QueueItem::operation_uuid>("operation_uuid"),
    json_field<&QueueItem::account>("account"),
    json_field<&QueueItem::source>("source"),
    json_field<&QueueItem::spool>("spool"),
    json_field<&QueueItem::file_name>("file_name"),
    json_field<&QueueItem::file_size>("file_size"),
    json_field<&QueueItem::content_type>("content_type"),
    json_field<&QueueItem::checksum>("checksum"),
    json_field<&QueueItem::part_checksums>("part_checksums"),
    json_field<&QueueItem::destination>("destination"),
    json_field<&QueueItem::state>("state"),
    json_field<&QueueItem::session>("session"),
    json_field<&QueueItem::parts>("parts"),
    json_field<&QueueItem::web_url>("web_url"),
    json_field<&QueueItem::error>("error"),
    json_field<&QueueItem::attempts>("attempts").or_default(),
    json_field<&QueueItem::retry_at>("retry_at").or_default(),
    json_field<&QueueItem::version_of>("version_of").or_default(),
});

}  // namespace

// `read` returns a Result that can carry an Error, while `read_exact` answers with a bool and
// delivers the value through `out`.
void JsonCodec<QueueState>::write(JsonWriter& writer, const QueueState& value) { queue_state_names.write(writer, value); }
Result<QueueState> JsonCodec<QueueState>::read(const JsonValue& value) { return queue_state_names.read(value); }
bool JsonCodec<QueueState>::read_exact(JsonExactReader& in, QueueState* out) { return queue_state_names.read_exact(in, out); }

void JsonCodec<UploadPart>::write(JsonWriter& writer, const UploadPart& value) { part_schema.write(writer, value); }
Result<UploadPart> JsonCodec<UploadPart>::read(const JsonValue& value) { return part_schema.read(value); }
bool JsonCodec<UploadPart>::read_exact(JsonExactReader& in, UploadPart* out) { return part_schema.read_exact(in, out); }

void JsonCodec<VersionTarget>::write(JsonWriter& writer, const VersionTarget& value) {
  version_schema.write(writer, value);
}
Result<VersionTarget> JsonCodec<VersionTarget>::read(const JsonValue& value) { return version_schema.read(value); }
bool JsonCodec<VersionTarget>::read_exact(JsonExactReader& in, VersionTarget* out) {
  return version_schema.read_exact(in, out);
}

void JsonCodec<QueueItem>::write(JsonWriter& writer, const QueueItem& value) { item_schema.write(writer, value); }
Result<QueueItem> JsonCodec<QueueItem>::read(const JsonValue& value) { return item_schema.read(value); }
bool JsonCodec<QueueItem>::read_exact(JsonExactReader& in, QueueItem* out) { return item_schema.read_exact(in, out); }

// Only the outermost record is named here; the state, part and version types occur inside it as
// field types.
MODEL_JSON_INSTANTIATE(QueueItem)

}  // namespace model
