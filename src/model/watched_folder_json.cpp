#include "model/record_json.h"

namespace model {
namespace {

// A folder watched before `existing` was recorded has none and is written
// without it.
const JsonRecord<WatchedFolder> watched_folder_schema("WatchedFolder", {
    json_field<&WatchedFolder::path>("path"),
    json_field<&WatchedFolder::since>("since"),
    json_field<&WatchedFolder::existing>("existing").omit_when_none(),
});

}  // namespace

void JsonCodec<WatchedFolder>::write(JsonWriter& writer, const WatchedFolder& value) { watched_folder_schema.write(writer, value); }
Result<WatchedFolder> JsonCodec<WatchedFolder>::read(const JsonValue& value) { return watched_folder_schema.read(value); }
bool JsonCodec<WatchedFolder>::read_exact(JsonExactReader& in, WatchedFolder* out) {
  return watched_folder_schema.read_exact(in, out);
}

MODEL_JSON_INSTANTIATE(model::WatchedFolder)

}  // namespace model
