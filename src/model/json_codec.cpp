/*
 * Holds the parts of strict JSON reading that need no template: the error texts and the readers
 * for booleans, text, paths, unsigned integers and enumeration names. The codec templates pass
 * their own limit or name list to `read_json_unsigned` and `read_json_enum`, then cast the number
 * or index they get back to their type, so the checks here must come before those casts. A reader
 * tests the value's kind before it takes the content, and a mismatch comes back as an
 * `Error::json`. No state is kept between calls.
 */
#include "model/json_codec.h"

namespace model {
namespace {

// Quotes text for a message with JSON escapes, so that a control character
// or a quotation mark inside cannot confuse the reader of the log.
std::string json_quoted(std::string_view text) {
  // `replace` puts U+FFFD in place of invalid UTF-8, where the default handler would throw while
  // an error is being built. Other non-ASCII text stays unescaped.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string describe(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Boolean: return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case JsonValue::Kind::Unsigned: return "integer `" + std::to_string(value.as_unsigned()) + "`";
    case JsonValue::Kind::Signed: return "integer `" + std::to_string(value.as_signed()) + "`";
    case JsonValue::Kind::Float: return "floating point `" + value.text() + "`";
    case JsonValue::Kind::String: return "string " + json_quoted(value.text());
    case JsonValue::Kind::Array: return "sequence";
    case JsonValue::Kind::Object: return "map";
  }
  return "value";
}

std::string backticked(std::string_view name) { return "`" + std::string(name) + "`"; }

}  // namespace

Error json_invalid_type(const JsonValue& value, std::string_view expected) {
  return Error::json("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

Error json_invalid_value(const JsonValue& value, std::string_view expected) {
  return Error::json("invalid value: " + describe(value) + ", expected " + std::string(expected));
}

Error json_invalid_length(std::size_t length, std::string_view expected) {
  return Error::json("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

Error json_missing_field(std::string_view name) { return Error::json("missing field " + backticked(name)); }

Error json_duplicate_field(std::string_view name) { return Error::json("duplicate field " + backticked(name)); }

Result<bool> JsonCodec<bool>::read(const JsonValue& value) {
  if (!value.is(JsonValue::Kind::Boolean)) return json_invalid_type(value, "a boolean");
  return value.as_bool();
}

Result<std::string> JsonCodec<std::string>::read(const JsonValue& value) {
  if (!value.is(JsonValue::Kind::String)) return json_invalid_type(value, "a string");
  return value.text();
}

Result<std::filesystem::path> JsonCodec<std::filesystem::path>::read(const JsonValue& value) {
  if (!value.is(JsonValue::Kind::String)) return json_invalid_type(value, "path string");
  return std::filesystem::path(value.text());
}

Result<std::uint64_t> read_json_unsigned(const JsonValue& value, std::uint64_t max, std::string_view expected) {
  std::uint64_t number;
  switch (value.kind()) {
    case JsonValue::Kind::Unsigned: number = value.as_unsigned(); break;
    case JsonValue::Kind::Signed:
      // "-0" is a whole number of every width.
      if (value.as_signed() < 0) return json_invalid_value(value, expected);
      // The sign test has to come first: cast directly, -1 would become 18446744073709551615 and
      // pass a 64-bit limit.
      number = static_cast<std::uint64_t>(value.as_signed());
      break;
    // A float ends here even when it is whole, so 1.0 is an invalid type, while -1 is an invalid
    // value.
    default: return json_invalid_type(value, expected);
  }
  // The caller narrows the result without another test: 300 read for a u8 (max 255) fails here
  // instead of turning into 44.
  if (number > max) return json_invalid_value(value, expected);
  return number;
}

Result<std::size_t> read_json_enum(const JsonValue& value, std::string_view expected,
                                   std::span<const std::string_view> names) {
  // Points into `value`, so no text is copied; both accepted forms then share the lookup below.
  const std::string* name = nullptr;
  if (value.is(JsonValue::Kind::String)) {
    name = &value.text();
  } else if (value.is(JsonValue::Kind::Object) && value.members().size() == 1) {
    // The externally tagged form of a variant without content.
    const auto& member = value.members().front();
    // {"queued": null} passes, {"queued": 1} fails with "invalid type: integer `1`, expected unit
    // variant".
    if (!member.value.is(JsonValue::Kind::Null)) return json_invalid_type(member.value, "unit variant");
    name = &member.name;
  } else {
    return json_invalid_type(value, expected);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The position is the result, which `JsonEnum` casts to the enumerator, so the order of
    // `names` matters.
    if (names[i] == *name) return i;
  }
  std::string listed;
  for (auto n : names) listed += (listed.empty() ? "" : ", ") + backticked(n);
  return Error::json("unknown variant " + backticked(*name) + ", expected one of " + listed);
}

}  // namespace model
