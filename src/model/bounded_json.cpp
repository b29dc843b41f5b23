#include "model/bounded_json.h"

#include <utility>
#include <vector>

#include "model/json_value.h"
#include "model/utf8.h"

namespace model {
namespace {

// Builds nlohmann's tree from its SAX events as nlohmann's own parser does,
// counting as it goes. (nlohmann's callback parser, the other way to watch
// a read, looks through the enclosing array or object again after every
// object it ends: its cost grows with the square of the objects.) Open
// containers wait on a stack as pointers into the tree, which stay valid:
// a container gains no sibling while it is open.
class BoundedTreeBuilder {
 public:
  using json = nlohmann::json;

  BoundedTreeBuilder(const JsonBounds& bounds, const MemberTextBound& member_text)
      : bounds_(bounds), member_text_(member_text) {}

  bool null() { return add(nullptr) != nullptr; }
  bool boolean(bool value) { return add(value) != nullptr; }
  bool number_integer(json::number_integer_t value) { return add(value) != nullptr; }
  bool number_unsigned(json::number_unsigned_t value) { return add(value) != nullptr; }
  bool number_float(json::number_float_t value, const json::string_t&) { return add(value) != nullptr; }
  bool string(json::string_t& value) {
    if (member_text_ && !open_.empty() && open_.back()->is_object()) {
      const auto limit = member_text_(*member_name_);
      if (limit && code_points_over(value, *limit)) {
        refused_member_ = *member_name_;
        return refuse(JsonRefusal::TooLongText);
      }
    }
    return add(std::move(value)) != nullptr;
  }
  // Only binary formats have these; the SAX interface asks for it all the same.
  bool binary(json::binary_t&) { return refuse(JsonRefusal::NotJson); }

  bool start_object(std::size_t) { return open(json::object()); }
  bool key(json::string_t& name) {
    auto& member = *open_.back()->get_ref<json::object_t&>().try_emplace(std::move(name)).first;
    member_name_ = &member.first;
    member_ = &member.second;
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return refuse(JsonRefusal::NotJson);
  }

  BoundedJson result() && {
    if (refused_) return {nullptr, refused_, std::move(refused_member_)};
    return {std::move(root_), std::nullopt, {}};
  }

 private:
  // Puts `value` where the text places it: the root, the next item of the
  // open array or the value of the open object's last key. Nullptr when
  // that passes a bound.
  json* add(json value) {
    if (++values_ > bounds_.values) {
      refuse(JsonRefusal::TooManyValues);
      return nullptr;
    }
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& container = *open_.back();
    if (container.is_object()) {
      *member_ = std::move(value);
      return member_;
    }
    auto& items = container.get_ref<json::array_t&>();
    if (items.size() >= bounds_.items) {
      refuse(JsonRefusal::TooManyItems);
      return nullptr;
    }
    return &items.emplace_back(std::move(value));
  }

  bool open(json container) {
    if (open_.size() >= json_depth_limit) return refuse(JsonRefusal::TooDeep);
    json* placed = add(std::move(container));
    if (placed == nullptr) return false;
    open_.push_back(placed);
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  bool refuse(JsonRefusal why) {
    if (!refused_) refused_ = why;
    return false;
  }

  const JsonBounds bounds_;
  const MemberTextBound& member_text_;
  std::size_t values_ = 0;
  json root_;
  std::vector<json*> open_;
  json* member_ = nullptr;
  const std::string* member_name_ = nullptr;
  std::optional<JsonRefusal> refused_;
  std::string refused_member_;
};

}  // namespace

BoundedJson parse_nlohmann_bounded(std::string_view text, const JsonBounds& bounds,
                                   const MemberTextBound& member_text) {
  BoundedTreeBuilder builder(bounds, member_text);
  nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, /*strict=*/true,
                            /*ignore_comments=*/false);
  return std::move(builder).result();
}

}  // namespace model
