/*
 * Maps the account preferences to JSON through one field table that writing, reading and exact
 * reading share.
 */
#include "model/record_json.h"

namespace model {
namespace {

// Only `watched_folders` is marked `or_default()`; the two fields before it are not.
const JsonRecord<Settings> settings_schema("Settings", {
    json_field<&Settings::autostart>("autostart"),
    json_field<&Settings::recent_clients>("recent_clients"),
    json_field<&Settings::watched_folders>("watched_folders").or_default(),
});

}  // namespace

void JsonCodec<Settings>::write(JsonWriter& writer, const Settings& value) { settings_schema.write(writer, value); }
Result<Settings> JsonCodec<Settings>::read(const JsonValue& value) { return settings_schema.read(value); }
bool JsonCodec<Settings>::read_exact(JsonExactReader& in, Settings* out) { return settings_schema.read_exact(in, out); }

MODEL_JSON_INSTANTIATE(Settings)

}  // namespace model
