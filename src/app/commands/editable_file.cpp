#include "app/commands/editable_file.h"

#include "model/json_codec.h"

namespace model {

MODEL_JSON_CODEC(commands::EditableFile);
MODEL_JSON_CODEC(commands::EditEnvelope);

namespace {

const JsonRecord<commands::EditableFile> file_schema("EditableFile", {
    json_field<&commands::EditableFile::name>("name"),
    json_field<&commands::EditableFile::version>("version"),
    json_field<&commands::EditableFile::download_url>("download_url"),
});

const JsonRecord<commands::EditEnvelope> envelope_schema("EditEnvelope", {
    json_field<&commands::EditEnvelope::data>("data"),
});

}  // namespace

void JsonCodec<commands::EditableFile>::write(JsonWriter& writer, const commands::EditableFile& value) {
  file_schema.write(writer, value);
}
Result<commands::EditableFile> JsonCodec<commands::EditableFile>::read(const JsonValue& value) {
  return file_schema.read(value);
}
void JsonCodec<commands::EditEnvelope>::write(JsonWriter& writer, const commands::EditEnvelope& value) {
  envelope_schema.write(writer, value);
}
Result<commands::EditEnvelope> JsonCodec<commands::EditEnvelope>::read(const JsonValue& value) {
  return envelope_schema.read(value);
}

MODEL_JSON_INSTANTIATE(commands::EditEnvelope)

}  // namespace model
