#include "model/utf8.h"

#include <gtest/gtest.h>

#include "model/json_writer.h"

namespace {

const std::string replacement = "\xEF\xBF\xBD";

TEST(Utf8Test, ReplacesEachIllFormedPartWithOneReplacementCharacter) {
  struct Case {
    std::string bytes;
    std::string lossy;
  };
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
  }
}

}  // namespace
