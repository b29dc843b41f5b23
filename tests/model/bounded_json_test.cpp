#include "model/bounded_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/json_value.h"

namespace {

using model::JsonBounds;
using model::JsonRefusal;

// `count` copies of `item` as a JSON array.
std::string list_of(std::size_t count, const std::string& item) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += (i == 0 ? "" : ",") + item;
  return text + "]";
}

// `depth` arrays inside one another.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(BoundedJsonTest, BuildsTheTreeThatNlohmannsParserBuilds) {
  const std::string texts[] = {
      R"({"b":1,"a":{"x":[true,null,false]},"b":"two"})",  // a repeated name keeps its last value
      R"([0,-1,18446744073709551615,-9223372036854775808,1.5,1e2,18446744073709551616])",
      R"(["M\u00fcller","\ud83d\ude00","Z\u00fcrich","tab\tquote\"",""])",
      R"({"rows":[{},{"a":[]},[],[{}]],"next_page":null})",
      " \t\r\n\"text\"\n ",
      "42",
      "\xEF\xBB\xBF{}",  // nlohmann skips a byte order mark
  };
  for (const auto& text : texts) {
    auto read = model::parse_nlohmann_bounded(text, {.items = 10, .values = 100});
    ASSERT_FALSE(read.refused) << text;
    EXPECT_EQ(read.value, nlohmann::json::parse(text)) << text;
  }
}

TEST(BoundedJsonTest, RefusesPastEachBoundAndKeepsWhatLiesAtIt) {
  const JsonBounds bounds{.items = 1'000, .values = 10'000};
  struct Case {
    const char* what;
    std::string text;
    std::optional<JsonRefusal> refused;
  };
  const Case cases[] = {
      {"nested to the limit", nested(model::json_depth_limit), std::nullopt},
      {"one level deeper", nested(model::json_depth_limit + 1), JsonRefusal::TooDeep},
      {"objects one level deeper", std::string(model::json_depth_limit, '[') + "{}" +
                                       std::string(model::json_depth_limit, ']'),
       JsonRefusal::TooDeep},
      {"far deeper", nested(200'000), JsonRefusal::TooDeep},
      {"a full list", list_of(1'000, "{}"), std::nullopt},
      {"one item more", list_of(1'001, "{}"), JsonRefusal::TooManyItems},
      {"one item more deep inside", R"({"data":[{"items":)" + list_of(1'001, "1") + "}]}", JsonRefusal::TooManyItems},
      // The root, 99 lists and 9,900 numbers.
      {"as many values as allowed", list_of(99, list_of(100, "0")), std::nullopt},
      {"one value more", list_of(99, list_of(100, "0")).insert(1, "0,"), JsonRefusal::TooManyValues},
      {"not JSON", "{\"a\":}", JsonRefusal::NotJson},
      {"two values", "{} {}", JsonRefusal::NotJson},
      {"empty", "", JsonRefusal::NotJson},
      {"invalid UTF-8", "[\"\xC3\x28\"]", JsonRefusal::NotJson},
  };
  for (const auto& c : cases) {
    auto read = model::parse_nlohmann_bounded(c.text, bounds);
    EXPECT_EQ(read.refused, c.refused) << c.what;
    if (c.refused) {
      EXPECT_TRUE(read.value.is_null()) << c.what;
    }
  }
}

TEST(BoundedJsonTest, StopsReadingAtTheFirstBoundPassed) {
  // What follows the bound is never read, so its fault does not show.
  const std::string broken = ",}}not JSON";
  const std::string past_items = list_of(1'001, "{}");
  const std::string past_values = list_of(99, list_of(100, "0")).insert(1, "0,");
  const std::string past_depth = std::string(model::json_depth_limit + 1, '[');
  EXPECT_EQ(model::parse_nlohmann_bounded(past_items.substr(0, past_items.size() - 1) + broken,
                                          {.items = 1'000})
                .refused,
            JsonRefusal::TooManyItems);
  EXPECT_EQ(model::parse_nlohmann_bounded(past_values.substr(0, past_values.size() - 1) + broken,
                                          {.values = 10'000})
                .refused,
            JsonRefusal::TooManyValues);
  EXPECT_EQ(model::parse_nlohmann_bounded(past_depth + broken).refused, JsonRefusal::TooDeep);
}

TEST(BoundedJsonTest, ReadsManyEmptyObjectsInOnePass) {
  // The shape that made a callback parse look through its array again after
  // every object: a list far past the bound of items is refused, and one
  // read under no bound but its nesting is read whole.
  EXPECT_EQ(model::parse_nlohmann_bounded(list_of(200'000, "{}"), {.items = 1'000}).refused,
            JsonRefusal::TooManyItems);
  auto whole = model::parse_nlohmann_bounded(R"({"rows":)" + list_of(300'000, "{}") + "}");
  ASSERT_FALSE(whole.refused);
  EXPECT_EQ(whole.value["rows"].size(), 300'000u);
}

}  // namespace
