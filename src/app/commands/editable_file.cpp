#include "app/commands/editable_file.h"

#include <algorithm>

#include "app/network/answer_bounds.h"
#include "model/json_codec.h"
#include "model/queue_item.h"

namespace commands {

std::uint64_t download_limit(const EditableFile& file) {
  if (!file.size || *file.size >= model::max_file_size) return model::max_file_size;
  // The stored file may have changed a little since the workspace measured it.
  const std::uint64_t margin = std::max<std::uint64_t>(*file.size / 10, 1'048'576);
  return std::min(*file.size + margin, model::max_file_size);
}

}  // namespace commands

namespace model {

MODEL_JSON_CODEC(commands::EditableFile);
MODEL_JSON_CODEC(commands::EditEnvelope);

namespace {

// The size only bounds the download. A workspace that writes it otherwise
// than as a whole number of bytes (as text, as a decimal) must not keep the
// file from opening: its download gets the bound of an unknown size.
JsonField<commands::EditableFile> size_hint() {
  auto field = json_field<&commands::EditableFile::size>("size");
  field.read = [](const JsonValue& value, commands::EditableFile& file) -> Status {
    auto bytes = JsonCodec<std::optional<std::uint64_t>>::read(value);
    file.size = bytes ? *bytes : std::nullopt;
    return {};
  };
  // The answer is read whole, never as a stored record's exact text.
  field.read_exact = nullptr;
  return field;
}

const JsonRecord<commands::EditableFile> file_schema("EditableFile", {
    json_field<&commands::EditableFile::name>("name"),
    json_field<&commands::EditableFile::version>("version"),
    json_field<&commands::EditableFile::download_url>("download_url"),
    size_hint(),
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
  auto envelope = envelope_schema.read(value);
  // The name is kept as the editing session's and shown on the page.
  if (envelope) {
    if (auto held = network::check_answer_text(envelope->data.name); !held) return std::move(held).error();
  }
  return envelope;
}

MODEL_JSON_INSTANTIATE(commands::EditEnvelope)

}  // namespace model
