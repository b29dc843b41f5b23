#include "url/form.h"

#include <gtest/gtest.h>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(FormTest, SplitsDecodesAndSkipsEmptyPieces) {
  EXPECT_EQ(url::form_pairs(""), Pairs{});
  EXPECT_EQ(url::form_pairs("&&"), Pairs{});
  EXPECT_EQ(url::form_pairs("code=a%20b+c&&state=x%3D1=2&flag&=v"),
            (Pairs{{"code", "a b c"}, {"state", "x=1=2"}, {"flag", ""}, {"", "v"}}));
  EXPECT_EQ(url::form_pairs("a=%zz%4"), (Pairs{{"a", "%zz%4"}}));
}

TEST(FormTest, ReplacesIllFormedUtf8) {
  // A truncated sequence becomes one replacement character; a stray byte another.
  EXPECT_EQ(url::form_pairs("s=%E2%82x%FF"), (Pairs{{"s", "\xEF\xBF\xBDx\xEF\xBF\xBD"}}));
  EXPECT_EQ(url::form_pairs("s=%C3%A9"), (Pairs{{"s", "\xC3\xA9"}}));
}

}  // namespace
