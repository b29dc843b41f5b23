/*
 * Checks reading and writing of form-encoded pairs, first in one direction each and then as a
 * round trip. Reading is lenient: malformed input is kept or replaced, not refused.
 */
#include "url/form.h"

#include <gtest/gtest.h>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(FormTest, SplitsDecodesAndSkipsEmptyPieces) {
  EXPECT_EQ(url::form_pairs(""), Pairs{});
  EXPECT_EQ(url::form_pairs("&&"), Pairs{});
  // A piece is split at its first "=" before it is decoded: "state=x%3D1=2" gives the value
  // "x=1=2". Without "=" the value is empty, and an empty name is kept.
  EXPECT_EQ(url::form_pairs("code=a%20b+c&&state=x%3D1=2&flag&=v"),
            (Pairs{{"code", "a b c"}, {"state", "x=1=2"}, {"flag", ""}, {"", "v"}}));
  // A percent sign without two hex digits after it stays as it is.
  EXPECT_EQ(url::form_pairs("a=%zz%4"), (Pairs{{"a", "%zz%4"}}));
}

TEST(FormTest, ReplacesIllFormedUtf8) {
  // A truncated sequence becomes one replacement character; a stray byte another.
  EXPECT_EQ(url::form_pairs("s=%E2%82x%FF"), (Pairs{{"s", "\xEF\xBF\xBDx\xEF\xBF\xBD"}}));
  EXPECT_EQ(url::form_pairs("s=%C3%A9"), (Pairs{{"s", "\xC3\xA9"}}));
}

}  // namespace

namespace {

TEST(FormTest, EncodesAsTheFormSerializerDoes) {
  struct Case {
    const char* what;
    Pairs pairs;
    const char* encoded;
  };
  // The control bytes are built with an explicit length of 4, because a plain literal would end at
  // the NUL.
  const Case cases[] = {
      {"no pairs", {}, ""},
      {"empty value", {{"q", ""}, {"page", "1"}}, "q=&page=1"},
      {"blank, ampersand, plus", {{"q", "Ann & Co+1"}}, "q=Ann+%26+Co%2B1"},
      {"kept punctuation", {{"q", "a*b-c.d_e"}}, "q=a*b-c.d_e"},
      {"other ASCII", {{"q", "=?/#%~!'()"}}, "q=%3D%3F%2F%23%25%7E%21%27%28%29"},
      {"non-ASCII as UTF-8 bytes", {{"q", "M\xC3\xBCller \xF0\x9F\x98\x80"}}, "q=M%C3%BCller+%F0%9F%98%80"},
      {"control bytes", {{"q", std::string("a\0\n\t", 4)}}, "q=a%00%0A%09"},
      {"names encoded too", {{"a b", "c"}}, "a+b=c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url::form_encode(c.pairs), c.encoded) << c.what;
  }
}

TEST(FormTest, WhatIsEncodedReadsBackUnchanged) {
  Pairs pairs{{"q", "Ann & Co + 100% = \xC3\xA9"}, {"page", "7"}};
  EXPECT_EQ(url::form_pairs(url::form_encode(pairs)), pairs);
}

}  // namespace
