#pragma once

// The toolkit with which every record gets its strict JSON reader and its
// compact writer, each described once.
//
// A type T is readable and writable when `JsonCodec<T>` exists, with
//   static void write(JsonWriter&, const T&);
//   static Result<T> read(const JsonValue&);
// Codecs are given here for bool, unsigned integers, std::string,
// std::filesystem::path, nlohmann::json (free form), std::optional,
// std::vector, std::set and std::map with text keys. An unsigned integer
// reads only a whole number within its width: a negative, fractional,
// exponent or too-wide number fails. A path is written only when its text
// is UTF-8 ("path contains invalid UTF-8 characters"), and so is text.
//
// A record is described by a `JsonRecord`: its name and its fields in
// declaration order, e.g.
//
//   const JsonRecord<Destination> schema("Destination", {
//       json_field<&Destination::client_uuid>("client_uuid"),
//       json_field<&Destination::folder_uuid>("folder_uuid"),
//       json_field<&Destination::task_uuid>("task_uuid").omit_when_none(),
//   });
//
// Its codec is declared in a header with `MODEL_JSON_CODEC(Record);` (inside
// namespace model), so that other records can hold it; its two functions,
// defined beside the schema, forward to `schema.write` and `schema.read`;
// `MODEL_JSON_INSTANTIATE(Record)` there provides model/json.h's functions
// for it. The reader then:
// - takes a JSON object whose member names match the field names exactly;
//   members that name no field are skipped whatever they hold; a field given
//   twice fails with "duplicate field `name`";
// - gives a field of a std::optional type none when it is null or absent;
//   gives a field marked `or_default()` the value it has in a
//   default-constructed record when absent; any other absent field fails
//   with "missing field `name`", the first in field order;
// - also takes the positional form: a JSON array of the values in field
//   order, which may stop early only where every remaining field is marked
//   `or_default()`; a shorter or longer array fails with
//   "invalid length 3, expected struct Destination with 9 elements";
// - fails any other JSON type, null included, with
//   "invalid type: null, expected struct Destination".
// The writer emits one object with every field in order, a none as null,
// except a field marked `omit_when_none()`, which is left out when none.
//
// An enumeration is described by a `JsonEnum` with its names in the order
// of its enumerators (which must count from 0). It reads exactly one of the
// names, letter case included, or an object whose single member is one of
// the names and holds null; an unknown name fails with
// "unknown variant `Queued`, expected one of `queued`, `uploading`, ...".

#include <cassert>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/json.h"
#include "model/json_exact.h"
#include "model/json_value.h"
#include "model/json_writer.h"
#include "model/result.h"

namespace model {

// The reader's messages.
// "invalid type: {what the value is}, expected {expected}"
Error json_invalid_type(const JsonValue& value, std::string_view expected);
// "invalid value: {what the value is}, expected {expected}"
Error json_invalid_value(const JsonValue& value, std::string_view expected);
// "invalid length {length}, expected {expected}"
Error json_invalid_length(std::size_t length, std::string_view expected);
Error json_missing_field(std::string_view name);
Error json_duplicate_field(std::string_view name);

template <typename T>
struct JsonCodec;

// Whether T's codec also reads its own written form straight from the text
// (see JsonExactReader):
//   static bool read_exact(JsonExactReader&, T* out);
// which answers true, and sets `*out` unless `out` is null, only for text
// that `write` would give for the value that `read` reads from it.
template <typename T>
concept json_exact_readable = requires(JsonExactReader& in, T* out) {
  { JsonCodec<T>::read_exact(in, out) } -> std::same_as<bool>;
};

template <>
struct JsonCodec<bool> {
  static void write(JsonWriter& writer, bool value) { writer.boolean(value); }
  static Result<bool> read(const JsonValue& value);
  static bool read_exact(JsonExactReader& in, bool* out) {
    const bool value = in.take("true");
    if (!value && !in.take("false")) return false;
    if (out != nullptr) *out = value;
    return true;
  }
};

template <>
struct JsonCodec<std::string> {
  static void write(JsonWriter& writer, const std::string& value) { writer.string(value); }
  static Result<std::string> read(const JsonValue& value);
  static bool read_exact(JsonExactReader& in, std::string* out) { return in.string(out); }
};

template <>
struct JsonCodec<std::filesystem::path> {
  static void write(JsonWriter& writer, const std::filesystem::path& value) { writer.path(value); }
  static Result<std::filesystem::path> read(const JsonValue& value);
  static bool read_exact(JsonExactReader& in, std::filesystem::path* out) {
    if (out == nullptr) return in.string(nullptr);
    std::string text;
    if (!in.string(&text)) return false;
    *out = std::filesystem::path(std::move(text));
    return true;
  }
};

// Any JSON value, kept as nlohmann's tree.
template <>
struct JsonCodec<nlohmann::json> {
  static void write(JsonWriter& writer, const nlohmann::json& value) { writer.free_form(value); }
  static Result<nlohmann::json> read(const JsonValue& value) { return value.to_nlohmann(); }
};

// A whole number that fits `max`; `expected` names the type ("u32").
Result<std::uint64_t> read_json_unsigned(const JsonValue& value, std::uint64_t max, std::string_view expected);

template <typename T>
  requires std::unsigned_integral<T> && (!std::same_as<T, bool>)
struct JsonCodec<T> {
  static void write(JsonWriter& writer, T value) { writer.number(value); }
  static Result<T> read(const JsonValue& value) {
    static const std::string expected = "u" + std::to_string(8 * sizeof(T));
    auto number = read_json_unsigned(value, std::numeric_limits<T>::max(), expected);
    if (!number) return std::move(number).error();
    return static_cast<T>(*number);
  }
  static bool read_exact(JsonExactReader& in, T* out) {
    std::uint64_t number;
    if (!in.number(std::numeric_limits<T>::max(), &number)) return false;
    if (out != nullptr) *out = static_cast<T>(number);
    return true;
  }
};

template <typename T>
struct JsonCodec<std::optional<T>> {
  static void write(JsonWriter& writer, const std::optional<T>& value) {
    if (value) {
      JsonCodec<T>::write(writer, *value);
    } else {
      writer.null();
    }
  }
  static Result<std::optional<T>> read(const JsonValue& value) {
    if (value.is(JsonValue::Kind::Null)) return std::optional<T>();
    auto inner = JsonCodec<T>::read(value);
    if (!inner) return std::move(inner).error();
    return std::optional<T>(std::move(*inner));
  }
  static bool read_exact(JsonExactReader& in, std::optional<T>* out)
    requires json_exact_readable<T>
  {
    if (in.take("null")) {
      if (out != nullptr) out->reset();
      return true;
    }
    return JsonCodec<T>::read_exact(in, out != nullptr ? &out->emplace() : nullptr);
  }
};

// A JSON array read element by element, failing as a whole at the first
// bad element. A set writes in its own order (ascending byte order for
// text) and keeps an element read twice once.
template <typename Container>
struct JsonSequenceCodec {
  using Element = typename Container::value_type;
  static void write(JsonWriter& writer, const Container& values) {
    writer.begin_array();
    for (const auto& v : values) JsonCodec<Element>::write(writer, v);
    writer.end_array();
  }
  static Result<Container> read(const JsonValue& value) {
    if (!value.is(JsonValue::Kind::Array)) return json_invalid_type(value, "a sequence");
    Container out;
    for (const auto& item : value.items()) {
      auto element = JsonCodec<Element>::read(item);
      if (!element) return std::move(element).error();
      out.insert(out.end(), std::move(*element));
    }
    return out;
  }
  // A set's written form lists each element once, in the set's order.
  static bool read_exact(JsonExactReader& in, Container* out)
    requires json_exact_readable<Element>
  {
    constexpr bool ordered = requires { typename Container::key_compare; };
    if (!in.take('[')) return false;
    if (out != nullptr) out->clear();
    if (in.take(']')) return true;
    std::optional<Element> last;
    do {
      if constexpr (ordered) {
        Element element{};
        if (!JsonCodec<Element>::read_exact(in, &element)) return false;
        if (last && !typename Container::key_compare()(*last, element)) return false;
        if (out != nullptr) out->insert(out->end(), element);
        last = std::move(element);
      } else if (out != nullptr) {
        if (!JsonCodec<Element>::read_exact(in, &out->emplace_back())) return false;
      } else if (!JsonCodec<Element>::read_exact(in, nullptr)) {
        return false;
      }
    } while (in.take(','));
    return in.take(']');
  }
};

template <typename T>
struct JsonCodec<std::vector<T>> : JsonSequenceCodec<std::vector<T>> {};
template <typename T>
struct JsonCodec<std::set<T>> : JsonSequenceCodec<std::set<T>> {};

// A free-form map: written in ascending key order; a key read twice keeps
// its last value, as in any JSON map.
template <typename T>
struct JsonCodec<std::map<std::string, T>> {
  static void write(JsonWriter& writer, const std::map<std::string, T>& values) {
    writer.begin_object();
    for (const auto& [key, v] : values) {
      writer.key(key);
      JsonCodec<T>::write(writer, v);
    }
    writer.end_object();
  }
  static Result<std::map<std::string, T>> read(const JsonValue& value) {
    if (!value.is(JsonValue::Kind::Object)) return json_invalid_type(value, "a map");
    std::map<std::string, T> out;
    for (const auto& member : value.members()) {
      auto element = JsonCodec<T>::read(member.value);
      if (!element) return std::move(element).error();
      out.insert_or_assign(member.name, std::move(*element));
    }
    return out;
  }
};

namespace json_detail {

template <typename T>
struct MemberPointer;
template <typename Record, typename Member>
struct MemberPointer<Member Record::*> {
  using record = Record;
  using member = Member;
};

template <typename T>
inline constexpr bool is_optional = false;
template <typename T>
inline constexpr bool is_optional<std::optional<T>> = true;

}  // namespace json_detail

// One field of a record: made by `json_field`, refined by `or_default` and
// `omit_when_none`.
template <typename Record>
struct JsonField {
  std::string_view name;
  bool optional = false;   // null and absence read as none
  bool defaulted = false;  // absence reads as the default-constructed value
  bool omit_none = false;  // left out of the written object when none
  Status (*read)(const JsonValue&, Record&) = nullptr;
  void (*write)(JsonWriter&, const Record&) = nullptr;
  bool (*is_none)(const Record&) = nullptr;
  // Null when the member's codec has no exact reader.
  bool (*read_exact)(JsonExactReader&, Record*) = nullptr;

  JsonField or_default() const {
    JsonField field = *this;
    field.defaulted = true;
    return field;
  }
  // A field that the writer may leave out must read back when absent, in
  // the array form too.
  JsonField omit_when_none() const {
    assert(optional);
    JsonField field = or_default();
    field.omit_none = true;
    return field;
  }
};

template <auto member>
JsonField<typename json_detail::MemberPointer<decltype(member)>::record> json_field(std::string_view name) {
  using Record = typename json_detail::MemberPointer<decltype(member)>::record;
  using Member = typename json_detail::MemberPointer<decltype(member)>::member;
  JsonField<Record> field;
  field.name = name;
  field.optional = json_detail::is_optional<Member>;
  field.read = [](const JsonValue& value, Record& record) -> Status {
    auto read = JsonCodec<Member>::read(value);
    if (!read) return std::move(read).error();
    record.*member = std::move(*read);
    return {};
  };
  field.write = [](JsonWriter& writer, const Record& record) { JsonCodec<Member>::write(writer, record.*member); };
  field.is_none = [](const Record& record) {
    if constexpr (json_detail::is_optional<Member>) {
      return !(record.*member).has_value();
    } else {
      return false;
    }
  };
  if constexpr (json_exact_readable<Member>) {
    field.read_exact = [](JsonExactReader& in, Record* record) {
      return JsonCodec<Member>::read_exact(in, record != nullptr ? &(record->*member) : nullptr);
    };
  }
  return field;
}

template <typename Record>
class JsonRecord {
 public:
  JsonRecord(std::string_view name, std::vector<JsonField<Record>> fields)
      : expected_("struct " + std::string(name)), fields_(std::move(fields)) {
    min_length_ = fields_.size();
    while (min_length_ > 0 && fields_[min_length_ - 1].defaulted) --min_length_;
    expected_length_ = expected_ + " with " + std::to_string(fields_.size()) +
                       (fields_.size() == 1 ? " element" : " elements");
    const Record blank{};
    for (const auto& field : fields_) {
      // An absent field must read as the none that the writer leaves out.
      if (field.read_exact == nullptr || (field.omit_none && !field.is_none(blank))) exact_ = false;
      const std::string quoted = "\"" + std::string(field.name) + "\":";
      keys_.push_back({quoted, "," + quoted});
    }
  }

  void write(JsonWriter& writer, const Record& record) const {
    writer.begin_object();
    for (const auto& field : fields_) {
      if (field.omit_none && field.is_none(record)) continue;
      writer.key(field.name);
      field.write(writer, record);
    }
    writer.end_object();
  }

  Result<Record> read(const JsonValue& value) const {
    if (value.is(JsonValue::Kind::Object)) return read_object(value);
    if (value.is(JsonValue::Kind::Array)) return read_array(value);
    return json_invalid_type(value, expected_);
  }

  // The object that `write` writes: every field in order, under its own
  // name, none left out but those that `omit_when_none` leaves out.
  bool read_exact(JsonExactReader& in, Record* record) const {
    if (!exact_ || !in.take('{')) return false;
    bool first = true;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const auto& field = fields_[i];
      if (!in.take(first ? keys_[i].first : keys_[i].following)) {
        if (field.omit_none) continue;
        return false;
      }
      if (field.omit_none && in.next_is("null")) return false;
      if (!field.read_exact(in, record)) return false;
      first = false;
    }
    return in.take('}');
  }

 private:
  Result<Record> read_object(const JsonValue& value) const {
    Record record{};
    std::vector<bool> seen(fields_.size());
    for (const auto& member : value.members()) {
      std::size_t i = index_of(member.name);
      if (i == fields_.size()) continue;
      if (seen[i]) return json_duplicate_field(fields_[i].name);
      seen[i] = true;
      if (auto read = fields_[i].read(member.value, record); !read) return std::move(read).error();
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (!seen[i] && !fields_[i].optional && !fields_[i].defaulted) return json_missing_field(fields_[i].name);
    }
    return record;
  }

  Result<Record> read_array(const JsonValue& value) const {
    const auto& items = value.items();
    if (items.size() < min_length_ || items.size() > fields_.size()) {
      return json_invalid_length(items.size(), expected_length_);
    }
    Record record{};
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (auto read = fields_[i].read(items[i], record); !read) return std::move(read).error();
    }
    return record;
  }

  std::size_t index_of(std::string_view name) const {
    std::size_t i = 0;
    while (i < fields_.size() && fields_[i].name != name) ++i;
    return i;
  }

  struct Key {
    std::string first;      // "name":
    std::string following;  // ,"name":
  };

  std::string expected_;
  std::string expected_length_;
  std::vector<JsonField<Record>> fields_;
  std::size_t min_length_ = 0;
  std::vector<Key> keys_;
  bool exact_ = true;
};

// The index of the name that `value` holds (see JsonEnum); `expected` is
// "enum Name".
Result<std::size_t> read_json_enum(const JsonValue& value, std::string_view expected,
                                   std::span<const std::string_view> names);

template <typename Enum>
class JsonEnum {
 public:
  // `names[i]` is the text of the enumerator whose value is i.
  JsonEnum(std::string_view name, std::vector<std::string_view> names)
      : expected_("enum " + std::string(name)), names_(std::move(names)) {
    for (auto n : names_) quoted_.push_back("\"" + std::string(n) + "\"");
  }

  std::string_view name_of(Enum value) const { return names_.at(static_cast<std::size_t>(value)); }
  void write(JsonWriter& writer, Enum value) const { writer.string(name_of(value)); }
  Result<Enum> read(const JsonValue& value) const {
    auto index = read_json_enum(value, expected_, names_);
    if (!index) return std::move(index).error();
    return static_cast<Enum>(*index);
  }
  bool read_exact(JsonExactReader& in, Enum* out) const {
    for (std::size_t i = 0; i < quoted_.size(); ++i) {
      if (!in.take(quoted_[i])) continue;
      if (out != nullptr) *out = static_cast<Enum>(i);
      return true;
    }
    return false;
  }

 private:
  std::string expected_;
  std::vector<std::string_view> names_;
  std::vector<std::string> quoted_;
};

// The definitions behind model/json.h, for any T with a codec. A library
// instantiates them for its records with MODEL_JSON_INSTANTIATE so that
// callers need only model/json.h.
template <typename T>
Result<std::string> to_json(const T& record) {
  JsonWriter writer;
  JsonCodec<T>::write(writer, record);
  return std::move(writer).finish();
}

template <typename T>
bool read_written_form(std::string_view text, T* record) {
  if constexpr (json_exact_readable<T>) {
    JsonExactReader in(text);
    return JsonCodec<T>::read_exact(in, record) && in.at_end();
  } else {
    return false;
  }
}

template <typename T>
Result<T> from_json(std::string_view text) {
  // Most text read is the writer's own (the store's records): read it
  // straight away, without building a tree first.
  if constexpr (json_exact_readable<T>) {
    T record{};
    if (read_written_form(text, &record)) return record;
  }
  auto value = parse_json(text);
  if (!value) return std::move(value).error();
  return JsonCodec<T>::read(*value);
}

template <typename T>
Result<T> from_json_value(const nlohmann::json& json) {
  auto value = from_nlohmann(json);
  if (!value) return std::move(value).error();
  return JsonCodec<T>::read(*value);
}

}  // namespace model

// Declares the codec of a record or enumeration whose definition forwards
// to its JsonRecord or JsonEnum. Use inside namespace model.
#define MODEL_JSON_CODEC(T)                            \
  template <>                                          \
  struct JsonCodec<T> {                                \
    static void write(JsonWriter& writer, const T& value); \
    static Result<T> read(const JsonValue& value);     \
  }

// As MODEL_JSON_CODEC, for a record that the program writes and reads back
// (the store's), with the exact reader of its written form as well, which
// also forwards to the JsonRecord or JsonEnum.
#define MODEL_JSON_EXACT_CODEC(T)                            \
  template <>                                                \
  struct JsonCodec<T> {                                      \
    static void write(JsonWriter& writer, const T& value);   \
    static Result<T> read(const JsonValue& value);           \
    static bool read_exact(JsonExactReader& in, T* out);     \
  }

// Use inside namespace model.
#define MODEL_JSON_INSTANTIATE(T)                             \
  template Result<std::string> to_json<T>(const T&);          \
  template Result<T> from_json<T>(std::string_view);          \
  template Result<T> from_json_value<T>(const nlohmann::json&); \
  template bool read_written_form<T>(std::string_view, T*);
