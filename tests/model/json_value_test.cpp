/*
 * Covers the parsed tree that record readers work from. parse_json turns text into a JsonValue
 * that keeps member order, repeated names and the kind of each number; from_nlohmann and
 * to_nlohmann convert between it and nlohmann's tree. The tests pin down what is kept, which texts
 * are refused and how errors are reported. The nesting limit is checked both for text and for a
 * converted tree.
 */
#include "model/json_value.h"

#include <gtest/gtest.h>

#include <string>

using model::JsonValue;
using Kind = model::JsonValue::Kind;

namespace {

TEST(JsonValueTest, KeepsMembersInOrderWithRepeatedNames) {
  auto value = model::parse_json(R"({"b":1,"a":{"x":[true,null]},"b":"two"})");
  ASSERT_TRUE(value.ok());
  const auto& members = value->members();
  // Both members named "b" are kept, so the count is 3 and a reader can see the repetition. It is
  // lost only in the conversion to nlohmann's tree, whose objects hold a name once.
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].name, "b");
  EXPECT_EQ(members[0].value.as_unsigned(), 1u);
  EXPECT_EQ(members[1].name, "a");
  ASSERT_EQ(members[1].value.members().size(), 1u);
  const auto& list = members[1].value.members()[0].value;
  ASSERT_TRUE(list.is(Kind::Array));
  ASSERT_EQ(list.items().size(), 2u);
  EXPECT_TRUE(list.items()[0].as_bool());
  EXPECT_TRUE(list.items()[1].is(Kind::Null));
  EXPECT_EQ(members[2].name, "b");
  EXPECT_EQ(members[2].value.text(), "two");
  // nlohmann's tree keeps the last of the two.
  EXPECT_EQ(value->to_nlohmann(), nlohmann::json::parse(R"({"a":{"x":[true,null]},"b":"two"})"));
}

TEST(JsonValueTest, TellsNumberKindsApart) {
  struct Case {
    const char* text;
    Kind kind;
    const char* raw;  // for floats
  };
  // Integers stay exact up to the 64-bit limits. 18446744073709551615 is the largest unsigned
  // value; one more becomes a Float, as does one below the smallest signed value. A minus sign
  // makes even -0 Signed.
  const Case cases[] = {
      {"0", Kind::Unsigned, ""},
      {"18446744073709551615", Kind::Unsigned, ""},
      {"-1", Kind::Signed, ""},
      {"-0", Kind::Signed, ""},
      {"-9223372036854775808", Kind::Signed, ""},
      {"1.5", Kind::Float, "1.5"},
      {"1.0", Kind::Float, "1.0"},
      {"1e2", Kind::Float, "1e2"},
      {"18446744073709551616", Kind::Float, "18446744073709551616"},
      {"-9223372036854775809", Kind::Float, "-9223372036854775809"},
  };
  for (const auto& c : cases) {
    auto value = model::parse_json(c.text);
    ASSERT_TRUE(value.ok()) << c.text;
    EXPECT_EQ(value->kind(), c.kind) << c.text;
    if (c.kind == Kind::Float) {
      // A float keeps its source text, so 1.0 and 1e2 are not reduced to 1 and 100, and a number
      // beyond 64 bits loses no digits.
      EXPECT_EQ(value->text(), c.raw);
    }
  }
  EXPECT_EQ(model::parse_json("18446744073709551615")->as_unsigned(), 18446744073709551615u);
  EXPECT_EQ(model::parse_json("-7")->as_signed(), -7);
}

TEST(JsonValueTest, RefusesAnythingButOneWellFormedValue) {
  // Some entries look almost valid: a second value after the first, a trailing comma, a leading
  // zero, or 1e400, which is beyond the range of a double. The last needs its length of 5 given,
  // or the literal would end at the zero byte.
  const std::string bad[] = {
      "",
      "   ",
      "{} x",
      "{}{}",
      "[1,]",
      "{\"a\":1,}",
      "{'a':1}",
      "nul",
      "01",
      "1e400",
      "\xEF\xBB\xBF{}",             // byte order mark
      "\"\xC3\x28\"",               // invalid UTF-8 inside a string
      "\"\\ud800\"",                // lone surrogate escape
      "/* comment */ {}",
      std::string("\"a\0b\"", 5),   // raw control character
  };
  for (const auto& text : bad) {
    auto value = model::parse_json(text);
    ASSERT_FALSE(value.ok()) << text;
    EXPECT_TRUE(value.error().is(model::Error::Kind::Json));
    // A failure carries one cause with readable text, and nlohmann's own "[json.exception" prefix
    // must not show in it.
    ASSERT_EQ(value.error().causes().size(), 1u);
    EXPECT_FALSE(value.error().causes()[0].empty());
    EXPECT_EQ(value.error().causes()[0].find("[json.exception"), std::string::npos);
  }
  // Whitespace around the single value is the one thing allowed beside it.
  EXPECT_TRUE(model::parse_json(" \t\r\n{}\n ").ok());
}

TEST(JsonValueTest, LimitsNestingDepth) {
  // Builds balanced arrays: a depth of 2 gives "[[]]". The limit itself is accepted and one level
  // more is refused.
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(model::parse_json(nested(model::json_depth_limit)).ok());
  auto deep = model::parse_json(nested(model::json_depth_limit + 1));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().causes()[0], "recursion limit exceeded");
  // Far deeper input fails the same way instead of exhausting the stack.
  EXPECT_FALSE(model::parse_json(nested(200000)).ok());

  nlohmann::json tree = nlohmann::json::array();
  // The tree starts as one empty array and is wrapped once per step, so it ends one level deeper
  // than the limit.
  for (std::size_t i = 0; i < model::json_depth_limit; ++i) tree = nlohmann::json::array({tree});
  auto converted = model::from_nlohmann(tree);
  ASSERT_FALSE(converted.ok());
  EXPECT_EQ(converted.error().causes()[0], "recursion limit exceeded");
}

TEST(JsonValueTest, ConvertsAParsedTree) {
  // nlohmann reads a list of pairs that start with a string as an object, while {1, nullptr}
  // starts with a number and becomes an array.
  nlohmann::json tree = {{"n", 5}, {"u", 7u}, {"neg", -2}, {"f", 2.5}, {"s", "x"}, {"l", {1, nullptr}}};
  auto value = model::from_nlohmann(tree);
  ASSERT_TRUE(value.ok());
  ASSERT_TRUE(value->is(Kind::Object));
  ASSERT_EQ(value->members().size(), 6u);
  // Members are found by name because nlohmann sorts its keys, so they do not arrive in the order
  // written above. The final branch takes the remaining name, "l".
  for (const auto& member : value->members()) {
    if (member.name == "n") {
      // A literal int is a signed number in nlohmann's tree.
      EXPECT_EQ(member.value.kind(), Kind::Signed);
      EXPECT_EQ(member.value.as_signed(), 5);
    } else if (member.name == "u") {
      EXPECT_EQ(member.value.kind(), Kind::Unsigned);
    } else if (member.name == "neg") {
      EXPECT_EQ(member.value.as_signed(), -2);
    } else if (member.name == "f") {
      EXPECT_EQ(member.value.kind(), Kind::Float);
      EXPECT_EQ(member.value.as_float(), 2.5);
    } else if (member.name == "s") {
      EXPECT_EQ(member.value.text(), "x");
    } else {
      EXPECT_EQ(member.value.items().size(), 2u);
    }
  }
  EXPECT_EQ(value->to_nlohmann(), tree);
}

}  // namespace
