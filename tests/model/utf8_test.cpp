/*
 * Checks that malformed UTF-8 is replaced in the same way by the lossy copy and by decoding, and
 * that is_utf8 is true just for the cases the lossy copy leaves unchanged.
 */
#include "model/utf8.h"

#include <gtest/gtest.h>

#include "model/json_writer.h"

namespace {

// These three bytes are the UTF-8 form of U+FFFD.
const std::string replacement = "\xEF\xBF\xBD";

TEST(Utf8Test, ReplacesEachIllFormedPartWithOneReplacementCharacter) {
  struct Case {
    std::string bytes;
    std::string lossy;
  };
  // A character cut short gives one replacement for all its bytes, while bytes that cannot start a
  // valid sequence give one each, so ED A0 80 gives three. The literal with FF is split because
  // the following b would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"", ""},
      {"/scans/return.pdf", "/scans/return.pdf"},
      {"/scans/caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x84.pdf", "/scans/caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x84.pdf"},
      {"a\xFF" "b", "a" + replacement + "b"},
      {"end\xC3", "end" + replacement},
      {"\xE2\x82", replacement},                                        // a cut three-byte character
      {"\xF0\x9F\x93x", replacement + "x"},                             // a cut four-byte character
      {"\xC0\xAF", replacement + replacement},                          // overlong
      {"\xE0\x80\x80", replacement + replacement + replacement},        // overlong
      {"\xED\xA0\x80", replacement + replacement + replacement},        // surrogate
      {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},  // beyond U+10FFFF
      {"\x80\xBF", replacement + replacement},                          // continuation bytes alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model::utf8_lossy(c.bytes), c.lossy) << testing::PrintToString(c.bytes);
    EXPECT_EQ(model::is_utf8(c.bytes), c.bytes == c.lossy) << testing::PrintToString(c.bytes);
    // Decoding reads the same replacements, and encoding gives the text back.
    EXPECT_EQ(model::utf8_encode(model::utf8_decode(c.bytes)), c.lossy) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Test, DecodesScalarValuesOfEveryLength) {
  EXPECT_EQ(model::utf8_decode("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x84"), std::u32string(U"a\u00E9\u20AC\U0001F4C4"));
  // U+10FFFF is the last valid scalar value; the table above covers the first one past it.
  EXPECT_EQ(model::utf8_decode("\xF4\x8F\xBF\xBF"), std::u32string(U"\U0010FFFF"));
  EXPECT_EQ(model::utf8_decode("x\xE2\x82"), std::u32string(U"x\uFFFD"));
}

}  // namespace
