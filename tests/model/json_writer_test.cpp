/*
 * Checks the writer that builds compact JSON one call at a time. Callers open and close arrays and
 * objects and supply keys and values, while the writer adds the commas, colons and escapes. Text
 * that is not UTF-8 does not stop the calls; the failure comes out of finish, which yields either
 * the whole text or an error. is_utf8 is tested on its own at the end.
 */
#include "model/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonWriterTest, EscapesLikeCompactJson) {
  struct Case {
    std::string text;
    const char* written;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"quote \" and \\", R"("quote \" and \\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f/", "\"\x7f/\""},
      {"a\tb\"c\x01" "d", R"("a\tb\"c\u0001d")"},
      {"Zürich €", "\"Zürich €\""},
  };
  for (const auto& c : cases) {
    model::JsonWriter writer;
    writer.string(c.text);
    // finish is called on a moved writer, so the writer is used up here and must not be written to
    // again.
    auto out = std::move(writer).finish();
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(*out, c.written);
    // What nlohmann reads back is the text written.
    EXPECT_EQ(nlohmann::json::parse(*out).get<std::string>(), c.text);
  }
}

TEST(JsonWriterTest, SeparatesNestedValues) {
  model::JsonWriter writer;
  writer.begin_object();
  writer.key("a");
  writer.begin_array();
  writer.number(1);
  // Empty containers inside the array show that a comma depends on what came before at the same
  // level: 1 is followed by one, but nothing is added within {} or [].
  writer.begin_object();
  writer.end_object();
  writer.begin_array();
  writer.end_array();
  writer.null();
  writer.end_array();
  writer.key("b");
  writer.boolean(false);
  writer.key("c");
  // The keys z and a come out as a, z because nlohmann's object is already sorted.
  writer.free_form(nlohmann::json{{"z", 1}, {"a", {2, 3}}});
  writer.end_object();
  auto out = std::move(writer).finish();
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, R"({"a":[1,{},[],null],"b":false,"c":{"a":[2,3],"z":1}})");
}

TEST(JsonWriterTest, TextThatIsNotUtf8FailsTheWrite) {
  {
    model::JsonWriter writer;
    writer.begin_array();
    writer.path(std::filesystem::path("/home/u/\xff.pdf"));
    // Valid calls after the bad path are still accepted, and they do not clear the error.
    writer.string("fine");
    writer.end_array();
    auto out = std::move(writer).finish();
    ASSERT_FALSE(out.ok());
    EXPECT_TRUE(out.error().is(model::Error::Kind::Json));
    EXPECT_EQ(out.error().causes()[0], "path contains invalid UTF-8 characters");
  }
  {
    model::JsonWriter writer;
    // 0xe9 opens a three-byte sequence in UTF-8, but the text ends there.
    writer.string("caf\xe9");
    auto out = std::move(writer).finish();
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().causes()[0], "text contains invalid UTF-8 characters");
  }
  {
    model::JsonWriter writer;
    // Strings inside a free-form tree are held to the same rule as those passed directly.
    writer.free_form(nlohmann::json(std::string("\xc3")));
    EXPECT_FALSE(std::move(writer).finish().ok());
  }
}

TEST(JsonWriterTest, RecognisesWellFormedUtf8) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The cases sit on the edges of the valid ranges. An overlong form spends more bytes than
  // needed: c0 af carries the bits of 0x2f, a plain slash, and must be refused even though it
  // could be decoded.
  const Case cases[] = {
      {"", true},
      {"ascii", true},
      {"\xc3\xa9", true},              // é
      {"\xe2\x82\xac", true},          // €
      {"\xf0\x9f\x98\x80", true},      // emoji
      {"\xf4\x8f\xbf\xbf", true},      // U+10FFFF
      {"\xed\x9f\xbf", true},          // U+D7FF
      {"\xc3", false},                 // cut short
      {"\xe2\x82", false},
      {"\x80", false},                 // stray continuation
      {"\xc0\xaf", false},             // overlong "/"
      {"\xe0\x80\xaf", false},         // overlong
      {"\xf0\x80\x80\xaf", false},     // overlong
      {"\xed\xa0\x80", false},         // surrogate U+D800
      {"\xf4\x90\x80\x80", false},     // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"a\xc3\x28", false},            // bad continuation
  };
  for (const auto& c : cases) EXPECT_EQ(model::is_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

}  // namespace
