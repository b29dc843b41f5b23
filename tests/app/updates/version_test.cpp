/*
 * Parses pairs of version texts and compares them through one helper, then looks at single parsed
 * fields. One ascending list carries the ordering rules, and the other tests show that a build
 * part is stored yet ignored in comparison, and which texts give no version at all.
 */
#include "app/updates/version.h"

#include <gtest/gtest.h>

namespace {

using updates::parse_version;

std::strong_ordering order(const char* a, const char* b) {
  auto left = parse_version(a);
  auto right = parse_version(b);
  EXPECT_TRUE(left && right) << a << " / " << b;
  return updates::precedence(*left, *right);
}

TEST(VersionTest, FollowsSemanticVersionPrecedence) {
  // Each version precedes the next one, as the semantic-version rules list them.
  const char* ascending[] = {
      "0.1.9",          "0.1.10",         "0.1.11-alpha",   "0.1.11-alpha.1", "0.1.11-alpha.beta",
      "0.1.11-beta",    "0.1.11-beta.2",  "0.1.11-beta.11", "0.1.11-rc.1",    "0.1.11",
      "0.2.0",          "1.0.0-0",        "1.0.0-0.9",      "1.0.0-9",        "1.0.0-10",
      "1.0.0-A",        "1.0.0-a",        "1.0.0",          "1.9.99",         "1.10.0",
      "2.0.0-18446744073709551616",       "2.0.0-99999999999999999999999",      "2.0.0",
      "18446744073709551615.0.0",
  };
  // Only neighbours are compared, so a new entry must go in at its exact rank. As plain text
  // "0.1.10" would sort before "0.1.9", and 18446744073709551616, one past the largest 64-bit
  // value, must still compare as a number in a pre-release.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_EQ(order(ascending[i], ascending[i + 1]), std::strong_ordering::less) << ascending[i];
    EXPECT_EQ(order(ascending[i + 1], ascending[i]), std::strong_ordering::greater) << ascending[i];
  }
}

TEST(VersionTest, BuildPartDoesNotCount) {
  EXPECT_EQ(order("0.1.11+build.5", "0.1.11"), std::strong_ordering::equal);
  EXPECT_EQ(order("0.1.11-rc.1+a", "0.1.11-rc.1+b"), std::strong_ordering::equal);
  auto version = parse_version("1.2.3-rc.1+exp.sha.5114f85");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 1u);
  EXPECT_EQ(version->minor, 2u);
  EXPECT_EQ(version->patch, 3u);
  EXPECT_EQ(version->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(version->build, "exp.sha.5114f85");
}

TEST(VersionTest, RefusesWhatIsNotASemanticVersion) {
  const char* refused[] = {
      "",        "1",       "1.2",         "1.2.3.4",  "v1.2.3",   " 1.2.3",     "1.2.3 ",
      "01.2.3",  "1.02.3",  "1.2.03",      "1.2.3-",   "1.2.3+",   "1.2.3-01",   "1.2.3-a..b",
      "1.2.3-ä", "1.2.3+a_b", "-1.2.3",    "1.-2.3",   "1.2.3-rc.1+", "18446744073709551616.0.0",
  };
  for (const char* text : refused) EXPECT_FALSE(parse_version(text)) << '"' << text << '"';
  // Leading zeros are refused only in all-digit pre-release identifiers: "01" fails above, while
  // "00a" and the build "001" pass.
  EXPECT_TRUE(parse_version("1.2.3-0a.00a+001"));
}

}  // namespace
