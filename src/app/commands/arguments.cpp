/*
 * Turns the page's JSON argument object into typed values and keeps the first refusal as a ready
 * reply. Each typed reader gets its value through `required` or `optional`, checks the JSON type
 * and falls back to an empty value when something does not fit. The empty value carries no sign of
 * the failure; only the stored refusal does. Once that is set, both lookups give nullptr, so the
 * remaining reads of a command run through without looking at the object.
 */
#include "app/commands/arguments.h"

#include <limits>

#include "model/json.h"
#include "model/record_json.h"

namespace commands {
namespace {

// What a JSON value is, for the reason of a refusal.
std::string kind_of(const nlohmann::json& value) {
  // The library may hold a non-negative number as a signed or an unsigned integer, so the signed
  // case still looks at the sign: -3 is "a negative number", a signed 3 is "a number".
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::number_float: return "a fractional number";
    case nlohmann::json::value_t::number_integer:
      return value.get<std::int64_t>() < 0 ? "a negative number" : "a number";
    case nlohmann::json::value_t::number_unsigned: return "a number";
    default: return "an unknown value";
  }
}

std::string expected(const char* what, const nlohmann::json& value) {
  return std::string("expected ") + what + ", found " + kind_of(value);
}

}  // namespace

Arguments::Arguments(std::string_view command, nlohmann::json object)
    : command_(command), object_(std::move(object)) {}

void Arguments::refuse(std::string_view key, const std::string& reason) {
  if (refused_) return;
  refused_ = Reply::failure("Invalid argument `" + std::string(key) + "` for command `" + command_ + "`: " + reason);
}

// The pointer goes into `object_`, which is const, so it stays good as long as these Arguments
// live. An argument value that is not an object counts as one without keys and is refused for the
// missing key.
const nlohmann::json* Arguments::required(std::string_view key) {
  if (refused_) return nullptr;
  if (object_.is_object()) {
    const auto found = object_.find(key);
    if (found != object_.end()) return &*found;
  }
  refuse(key, "the command needs the key `" + std::string(key) + "`");
  return nullptr;
}

const nlohmann::json* Arguments::optional(std::string_view key) {
  if (refused_ || !object_.is_object()) return nullptr;
  const auto found = object_.find(key);
  if (found == object_.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string Arguments::text(std::string_view key) {
  const auto* value = required(key);
  if (value == nullptr) return {};
  if (!value->is_string()) {
    refuse(key, expected("a string", *value));
    return {};
  }
  return value->get<std::string>();
}

std::optional<std::string> Arguments::optional_text(std::string_view key) {
  const auto* value = optional(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) {
    refuse(key, expected("a string or null", *value));
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::uint32_t Arguments::whole_number(std::string_view key) {
  const auto* value = required(key);
  if (value == nullptr) return 0;
  // A signed read is made only when the value is not held as unsigned, so a huge unsigned number
  // cannot turn negative here; it goes on to the range check below. A fractional number is refused
  // even when it is written 1.0.
  const bool whole = value->is_number_unsigned() || (value->is_number_integer() && value->get<std::int64_t>() >= 0);
  if (!whole) {
    refuse(key, expected("a whole number from 0 to 4294967295", *value));
    return 0;
  }
  const auto number = value->get<std::uint64_t>();
  // Without this test the cast would wrap: 4294967296 would arrive as 0.
  if (number > std::numeric_limits<std::uint32_t>::max()) {
    refuse(key, "the number " + std::to_string(number) + " is above 4294967295");
    return 0;
  }
  return static_cast<std::uint32_t>(number);
}

bool Arguments::flag(std::string_view key) {
  const auto* value = required(key);
  if (value == nullptr) return false;
  if (!value->is_boolean()) {
    refuse(key, expected("true or false", *value));
    return false;
  }
  return value->get<bool>();
}

std::filesystem::path Arguments::path(std::string_view key) { return text(key); }

std::optional<std::filesystem::path> Arguments::optional_path(std::string_view key) {
  auto value = optional_text(key);
  if (!value) return std::nullopt;
  return std::filesystem::path(std::move(*value));
}

std::vector<std::filesystem::path> Arguments::paths(std::string_view key) {
  const auto* value = required(key);
  if (value == nullptr) return {};
  if (!value->is_array()) {
    refuse(key, expected("an array of strings", *value));
    return {};
  }
  std::vector<std::filesystem::path> paths;
  paths.reserve(value->size());
  for (const auto& element : *value) {
    if (!element.is_string()) {
      // Every earlier element added one path, so the size is the zero-based index of this one:
      // ["a", 5] gives "element 1: expected a string, found a number".
      refuse(key, "element " + std::to_string(paths.size()) + ": " + expected("a string", element));
      return {};
    }
    paths.emplace_back(element.get<std::string>());
  }
  return paths;
}

model::Destination Arguments::destination(std::string_view key) {
  const auto* value = required(key);
  if (value == nullptr) return {};
  auto destination = model::from_json_value<model::Destination>(*value);
  if (!destination) {
    const auto& causes = destination.error().causes();
    // The first cause is preferred as the reason; the error's own text serves when it lists none.
    refuse(key, causes.empty() ? destination.error().text() : causes.front());
    return {};
  }
  return std::move(destination).value();
}

}  // namespace commands
