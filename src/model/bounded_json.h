#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace model {

// What a read of untrusted JSON into nlohmann's tree may hold besides its
// nesting, which is always bounded by `json_depth_limit`.
struct JsonBounds {
  // Items of any one array.
  std::size_t items = std::numeric_limits<std::size_t>::max();
  // Values in the whole text, arrays and objects included; member names are
  // not values.
  std::size_t values = std::numeric_limits<std::size_t>::max();
};

// The most code points of a text that is the value of the member of this
// name; none gives no bound but the others.
using MemberTextBound = std::function<std::optional<std::size_t>(std::string_view member)>;

// Why a bounded read gave no value.
enum class JsonRefusal : std::uint8_t {
  NotJson,
  TooDeep,        // nested deeper than `json_depth_limit`
  TooManyItems,   // an array of more than `JsonBounds::items`
  TooManyValues,  // more than `JsonBounds::values`
  TooLongText,    // a member's text longer than its `MemberTextBound`
};

struct BoundedJson {
  // Null when refused.
  nlohmann::json value;
  std::optional<JsonRefusal> refused;
  // The member whose text was too long.
  std::string refused_member;
};

// Parses `text` with nlohmann's reader (one value, white space around it,
// strings of valid UTF-8) into its tree, for code that copies and walks the
// tree recursively. The tree is built in the same single pass that reads the
// text, which stops at the first bound passed: the cost stays linear in the
// text however its values are shaped, and a text past a bound is not read
// to its end.
BoundedJson parse_nlohmann_bounded(std::string_view text, const JsonBounds& bounds = {},
                                   const MemberTextBound& member_text = {});

}  // namespace model
