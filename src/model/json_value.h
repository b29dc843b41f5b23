#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/result.h"

namespace model {

// A parsed JSON value that keeps what nlohmann's own tree throws away: the
// members of an object in their order, a repeated name included, and the
// kind of each number as it was written.
class JsonValue {
 public:
  enum class Kind : std::uint8_t {
    Null,
    Boolean,
    Unsigned,  // a whole number without a minus sign
    Signed,    // a whole number with a minus sign (or an int64 of a parsed tree)
    Float,     // a fraction, an exponent, or a whole number too wide for 64 bits
    String,
    Array,
    Object,
  };
  struct Member;

  JsonValue() = default;
  static JsonValue boolean(bool value);
  static JsonValue unsigned_number(std::uint64_t value);
  static JsonValue signed_number(std::int64_t value);
  static JsonValue float_number(double value, std::string raw);
  static JsonValue string(std::string value);
  static JsonValue array();
  static JsonValue object();

  Kind kind() const { return kind_; }
  bool is(Kind kind) const { return kind_ == kind; }

  bool as_bool() const { return boolean_; }
  std::uint64_t as_unsigned() const { return unsigned_; }
  std::int64_t as_signed() const { return signed_; }
  double as_float() const { return float_; }
  // The content of a string, or the number as written for a float.
  const std::string& text() const { return text_; }

  const std::vector<JsonValue>& items() const { return items_; }
  std::vector<JsonValue>& items() { return items_; }
  // Every member in document order; a name given twice appears twice.
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }

  // The same value as nlohmann's tree, where a repeated name keeps its last
  // value and members are sorted by name.
  nlohmann::json to_nlohmann() const;

 private:
  Kind kind_ = Kind::Null;
  bool boolean_ = false;
  std::uint64_t unsigned_ = 0;
  std::int64_t signed_ = 0;
  double float_ = 0;
  std::string text_;
  std::vector<JsonValue> items_;
  std::vector<Member> members_;
};

struct JsonValue::Member {
  std::string name;
  JsonValue value;
};

// Nesting deeper than this fails a read instead of exhausting the stack.
inline constexpr std::size_t json_depth_limit = 128;

// Parses one JSON value strictly: white space may surround it, anything else
// after it (or a byte order mark before it) fails. Strings must be valid
// UTF-8. A failure is `Error::json` with the parser's message.
Result<JsonValue> parse_json(std::string_view text);

// Converts a tree that nlohmann already parsed (a command argument).
Result<JsonValue> from_nlohmann(const nlohmann::json& value);

}  // namespace model
