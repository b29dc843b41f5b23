/*
 * Converts between JSON text, nlohmann's tree and JsonValue. Parsing runs nlohmann's SAX parser
 * over the text, and its events are assembled on a stack of open containers until a single root
 * remains. A tree that nlohmann has already parsed is walked recursively instead; its repeated
 * names and member order are gone by then. Both ways in share one nesting limit and report failure
 * as `Error::json`.
 */
#include "model/json_value.h"

#include <optional>

namespace model {

JsonValue JsonValue::boolean(bool value) {
  JsonValue v;
  v.kind_ = Kind::Boolean;
  v.boolean_ = value;
  return v;
}

JsonValue JsonValue::unsigned_number(std::uint64_t value) {
  JsonValue v;
  v.kind_ = Kind::Unsigned;
  v.unsigned_ = value;
  return v;
}

JsonValue JsonValue::signed_number(std::int64_t value) {
  JsonValue v;
  v.kind_ = Kind::Signed;
  v.signed_ = value;
  return v;
}

// `raw` goes into the same field as a string's content, so a reader must check the kind before it
// takes `text()` for either.
JsonValue JsonValue::float_number(double value, std::string raw) {
  JsonValue v;
  v.kind_ = Kind::Float;
  v.float_ = value;
  v.text_ = std::move(raw);
  return v;
}

JsonValue JsonValue::string(std::string value) {
  JsonValue v;
  v.kind_ = Kind::String;
  v.text_ = std::move(value);
  return v;
}

JsonValue JsonValue::array() {
  JsonValue v;
  v.kind_ = Kind::Array;
  return v;
}

JsonValue JsonValue::object() {
  JsonValue v;
  v.kind_ = Kind::Object;
  return v;
}

nlohmann::json JsonValue::to_nlohmann() const {
  switch (kind_) {
    case Kind::Null: return nullptr;
    case Kind::Boolean: return boolean_;
    case Kind::Unsigned: return unsigned_;
    case Kind::Signed: return signed_;
    // Only the double crosses over. The number as written stays behind, so a later dump may spell
    // it differently.
    case Kind::Float: return float_;
    case Kind::String: return text_;
    case Kind::Array: {
      auto out = nlohmann::json::array();
      for (const auto& item : items_) out.push_back(item.to_nlohmann());
      return out;
    }
    case Kind::Object: {
      auto out = nlohmann::json::object();
      // Assigning by name lets a later duplicate overwrite an earlier one: {"a":1,"a":2} becomes
      // {"a":2}.
      for (const auto& member : members_) out[member.name] = member.value.to_nlohmann();
      return out;
    }
  }
  return nullptr;
}

namespace {

// Builds a JsonValue from nlohmann's SAX events. Open containers wait on a
// stack; an object's member is added with a null value at its key, and the
// value that follows replaces it.
class TreeBuilder {
 public:
  using json = nlohmann::json;

  // The answer of each event handler tells the parser whether to go on; false ends the parse at
  // once.
  bool null() { return add(JsonValue()); }
  bool boolean(bool value) { return add(JsonValue::boolean(value)); }
  // Called for whole numbers with a minus sign: -5 arrives here, 5 in `number_unsigned`, and
  // 18446744073709551616, too wide for 64 bits, in `number_float` with its text.
  bool number_integer(json::number_integer_t value) { return add(JsonValue::signed_number(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return add(JsonValue::unsigned_number(value)); }
  bool number_float(json::number_float_t value, const json::string_t& raw) {
    return add(JsonValue::float_number(value, raw));
  }
  bool string(json::string_t& value) { return add(JsonValue::string(std::move(value))); }
  bool binary(json::binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(JsonValue::object()); }
  bool key(json::string_t& name) {
    // Appended without looking for the name, so a repeated name gets a second entry. The new
    // member must stay last until its value arrives, because `add` fills in the last one.
    open_.back().members().push_back({std::move(name), JsonValue()});
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(JsonValue::array()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // nlohmann prefixes its messages with an id such as
    // "[json.exception.parse_error.101] "; the rest is the useful part.
    std::string message = error.what();
    if (auto end = message.find("] "); message.starts_with("[json.exception") && end != std::string::npos) {
      message.erase(0, end + 2);
    }
    return fail(std::move(message));
  }

  Result<JsonValue> result() && {
    // The error is checked before the root because both can be set: for "1 2" the root is already
    // 1 when the parser rejects the rest.
    if (error_) return Error::json(std::move(*error_));
    if (!root_) return Error::json("EOF while parsing a value");
    return std::move(*root_);
  }

 private:
  // Puts a finished value where it belongs: it becomes the root when nothing is open, the next
  // item of an open array, or the value of the last key of an open object.
  bool add(JsonValue value) {
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (open_.back().is(JsonValue::Kind::Array)) {
      open_.back().items().push_back(std::move(value));
    } else {
      open_.back().members().back().value = std::move(value);
    }
    return true;
  }

  bool open(JsonValue container) {
    // `open_` holds just the containers around the new one, so 128 nested levels pass and the
    // 129th fails.
    if (open_.size() >= json_depth_limit) return fail("recursion limit exceeded");
    open_.push_back(std::move(container));
    return true;
  }

  bool close() {
    // The container must leave the stack before `add` runs, so that its parent is on top to
    // receive it, or the stack is empty and it becomes the root.
    JsonValue done = std::move(open_.back());
    open_.pop_back();
    return add(std::move(done));
  }

  bool fail(std::string message) {
    // A later failure does not overwrite the first message.
    if (!error_) error_ = std::move(message);
    return false;
  }

  // Containers begun but not yet ended, innermost last. None is attached to its parent until it
  // closes.
  std::vector<JsonValue> open_;
  std::optional<JsonValue> root_;
  std::optional<std::string> error_;
};

// Copies a tree node by node, stopping at the first failure. `depth` counts the containers around
// `value`, so the limit falls at the same level as in `TreeBuilder::open`.
Result<JsonValue> convert(const nlohmann::json& value, std::size_t depth) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return JsonValue();
    case Type::boolean: return JsonValue::boolean(value.get<bool>());
    case Type::number_unsigned: return JsonValue::unsigned_number(value.get<std::uint64_t>());
    case Type::number_integer: return JsonValue::signed_number(value.get<std::int64_t>());
    // A parsed tree no longer has the source text, so nlohmann's own spelling stands in: what was
    // read as 1.50 is kept as "1.5".
    case Type::number_float: return JsonValue::float_number(value.get<double>(), value.dump());
    case Type::string: return JsonValue::string(value.get<std::string>());
    case Type::array:
    case Type::object: {
      if (depth >= json_depth_limit) return Error::json("recursion limit exceeded");
      bool is_array = value.is_array();
      JsonValue out = is_array ? JsonValue::array() : JsonValue::object();
      for (auto it = value.begin(); it != value.end(); ++it) {
        auto inner = convert(*it, depth + 1);
        if (!inner) return std::move(inner).error();
        // `key()` may be called only on an object's iterator; on an array's it throws.
        if (is_array) {
          out.items().push_back(std::move(*inner));
        } else {
          out.members().push_back({it.key(), std::move(*inner)});
        }
      }
      return out;
    }
    case Type::binary:
    case Type::discarded: break;
  }
  return Error::json("the value is not JSON");
}

}  // namespace

Result<JsonValue> parse_json(std::string_view text) {
  // nlohmann skips a leading byte order mark; JSON text has none.
  if (text.starts_with("\xEF\xBB\xBF")) return Error::json("expected value at the start of the text");
  TreeBuilder builder;
  // The returned bool can be ignored: a failed parse leaves its message in the builder, and
  // `result` reports it.
  nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, /*strict=*/true,
                            /*ignore_comments=*/false);
  return std::move(builder).result();
}

Result<JsonValue> from_nlohmann(const nlohmann::json& value) { return convert(value, 0); }

}  // namespace model
