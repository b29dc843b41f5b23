#include "app/network/answer_bounds.h"

#include <string>

namespace network {
namespace {

// Texts of a parsed answer are valid UTF-8, so each code point begins with
// the one byte that is not a continuation byte.
std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

model::Error holds_too_much(const std::string& what) { return model::Error::network("the answer holds " + what); }

// Walks `value` (nested no deeper than the JSON reader allows), counting
// into `values`; stops at the first bound passed.
model::Status check_within(const nlohmann::json& value, std::size_t& values) {
  if (++values > answer_values_limit) {
    return holds_too_much("more values than the limit of " + std::to_string(answer_values_limit));
  }
  if (value.is_string()) return check_answer_text(value.get_ref<const std::string&>());
  if (value.is_array() && value.size() > answer_items_limit) {
    return holds_too_much("a list longer than the limit of " + std::to_string(answer_items_limit) + " items");
  }
  if (!value.is_structured()) return {};
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (value.is_object()) {
      if (auto held = check_answer_text(it.key()); !held) return held;
    }
    if (auto held = check_within(*it, values); !held) return held;
  }
  return {};
}

}  // namespace

model::Status check_answer_text(std::string_view text) {
  // Nearly every text is within the bound by its bytes alone.
  if (text.size() <= answer_text_limit || code_point_count(text) <= answer_text_limit) return {};
  return holds_too_much("a text longer than the limit of " + std::to_string(answer_text_limit) + " characters");
}

model::Status check_answer_value(const nlohmann::json& value) {
  std::size_t values = 0;
  return check_within(value, values);
}

}  // namespace network
