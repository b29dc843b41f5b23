/*
 * Keeps workspace answers within fixed limits, both for single texts already read and for a whole
 * body while it is parsed. For a body, the name of a member decides how long its text may be, and
 * each kind of refusal by the parser becomes a network error that names the limit passed or the
 * fault found.
 */
#include "app/network/answer_bounds.h"

#include <optional>
#include <string>

#include "model/bounded_json.h"
#include "model/utf8.h"

namespace network {
namespace {

model::Error holds_too_much(const std::string& what) { return model::Error::network("the answer holds " + what); }

// Counts code points, not bytes, so accented letters do not use up the limit faster.
model::Status check_length(std::string_view text, std::size_t limit, const char* what) {
  // Texts of a parsed answer are well-formed UTF-8.
  if (!model::code_points_over(text, limit)) return {};
  return holds_too_much(std::string(what) + " longer than the limit of " + std::to_string(limit) + " characters");
}

// What a member's text is to the page, told by the member's name: workspace
// answers name their identifiers "uuid" or "..._uuid", their names "name" or
// "..._name" and their page addresses "web_url" and the like.
enum class TextKind { Free, Name, Address };

// A word counts only as the whole name or after an underscore: "workspace_name" is a Name, while
// "grid" is Free although it ends in "id". For the same reason "uuid" needs its own entry beside
// "id".
TextKind kind_of(std::string_view member) {
  const auto is_or_ends = [member](std::string_view word) {
    return member == word || (member.size() > word.size() && member.ends_with(word) &&
                              member[member.size() - word.size() - 1] == '_');
  };
  if (is_or_ends("name") || is_or_ends("uuid") || is_or_ends("id")) return TextKind::Name;
  if (is_or_ends("url")) return TextKind::Address;
  return TextKind::Free;
}

// Handed to the parser as a callback; no value means that the member's text has no limit of its
// own.
std::optional<std::size_t> member_text_limit(std::string_view member) {
  switch (kind_of(member)) {
    case TextKind::Name: return answer_text_limit;
    case TextKind::Address: return answer_address_limit;
    case TextKind::Free: break;
  }
  return std::nullopt;
}

// Must sort members as member_text_limit does, or the message would name the wrong limit.
model::Error text_too_long(std::string_view member) {
  if (kind_of(member) == TextKind::Address) {
    return holds_too_much("an address longer than the limit of " + std::to_string(answer_address_limit) +
                          " characters");
  }
  return holds_too_much("a text longer than the limit of " + std::to_string(answer_text_limit) + " characters");
}

}  // namespace

model::Status check_answer_text(std::string_view text) { return check_length(text, answer_text_limit, "a text"); }

model::Status check_answer_address(std::string_view text) {
  return check_length(text, answer_address_limit, "an address");
}

model::Result<nlohmann::json> read_answer_value(std::string_view body) {
  auto read = model::parse_nlohmann_bounded(body, {.items = answer_items_limit, .values = answer_values_limit},
                                            member_text_limit);
  if (!read.refused) return std::move(read.value);
  // There is no default case, so a compiler can warn when a new kind of refusal is not handled
  // here.
  switch (*read.refused) {
    case model::JsonRefusal::TooDeep: return model::Error::network("the answer is nested too deeply");
    case model::JsonRefusal::TooManyItems:
      return holds_too_much("a list longer than the limit of " + std::to_string(answer_items_limit) + " items");
    case model::JsonRefusal::TooManyValues:
      return holds_too_much("more values than the limit of " + std::to_string(answer_values_limit));
    case model::JsonRefusal::TooLongText: return text_too_long(read.refused_member);
    case model::JsonRefusal::NotJson: break;
  }
  return model::Error::network("the answer is not JSON");
}

}  // namespace network
