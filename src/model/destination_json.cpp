/*
 * Converts destinations to and from JSON through one table that ties each member to its name, so a
 * change there reaches the writer and both readers together. The folder's id is not marked
 * `omit_when_none`, unlike the four optional members after it.
 */
#include "model/record_json.h"

namespace model {
namespace {

// The Job and request-item fields are written only when set.
const JsonRecord<Destination> destination_schema("Destination", {
    json_field<&Destination::client_uuid>("client_uuid"),
    json_field<&Destination::client_name>("client_name"),
    json_field<&Destination::folder_uuid>("folder_uuid"),
    json_field<&Destination::folder_name>("folder_name"),
    json_field<&Destination::destination>("destination"),
    json_field<&Destination::task_uuid>("task_uuid").omit_when_none(),
    json_field<&Destination::task_name>("task_name").omit_when_none(),
    json_field<&Destination::request_item_uuid>("request_item_uuid").omit_when_none(),
    json_field<&Destination::request_item_name>("request_item_name").omit_when_none(),
});

}  // namespace

void JsonCodec<Destination>::write(JsonWriter& writer, const Destination& value) { destination_schema.write(writer, value); }
Result<Destination> JsonCodec<Destination>::read(const JsonValue& value) { return destination_schema.read(value); }
// Reports failure by its bool alone, without the error that `read` gives; the value goes to `out`.
bool JsonCodec<Destination>::read_exact(JsonExactReader& in, Destination* out) {
  return destination_schema.read_exact(in, out);
}

MODEL_JSON_INSTANTIATE(Destination)

}  // namespace model
