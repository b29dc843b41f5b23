/*
 * Checks how the version a package was signed for is read from its trusted comment and held
 * against the feed's offer and the running version. This keeps a feed from passing off an old
 * signed release as a new one.
 */
#include "app/updates/signed_version.h"

#include <gtest/gtest.h>

namespace {

TEST(SignedVersionTest, IsTheOneVersionFieldOfTheComment) {
  struct Case {
    const char* comment;
    std::optional<std::string> version;
  };
  // A field ends at a tab or a space. Two version fields give nothing even when they agree, while
  // an empty field gives an empty string and not nullopt.
  const Case cases[] = {
      {"version:0.1.12", "0.1.12"},
      {"timestamp:1700000000\tfile:corvanta-desktop\tversion:0.1.12", "0.1.12"},
      {"version:0.1.12 timestamp:1700000000", "0.1.12"},
      {"timestamp:1700000000\tfile:corvanta-desktop\thashed", std::nullopt},
      {"", std::nullopt},
      {"version:0.1.12\tversion:0.1.12", std::nullopt},
      {"oldversion:0.1.5", std::nullopt},
      {"version:", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(updates::signed_version(c.comment), c.version) << c.comment;
}

TEST(SignedVersionTest, ARefusalSaysWhyAndNoneIsGivenForTheOfferedNewerVersion) {
  const auto running = *updates::parse_version("0.1.11");
  EXPECT_EQ(updates::version_refusal("timestamp:1\tversion:0.1.12", "0.1.12", running), std::nullopt);
  struct Case {
    const char* comment;
    const char* offered;
    const char* reason;
  };
  // The offer is compared first: 0.1.5 offered as 9.9.9 is reported as a mismatch, though it is
  // also older than 0.1.11. v0.2.0 matches its offer, but with the "v" it is no semantic version
  // and cannot count as newer.
  const Case cases[] = {
      {"version:0.1.5", "9.9.9", "the package is signed as version 0.1.5 but the feed offers it as 9.9.9"},
      {"version:0.1.11", "0.1.11", "the package is signed as version 0.1.11, which is not newer than the running one"},
      {"version:0.1.10", "0.1.10", "the package is signed as version 0.1.10, which is not newer than the running one"},
      {"version:v0.2.0", "v0.2.0", "the package is signed as version v0.2.0, which is not newer than the running one"},
      {"timestamp:1", "0.2.0", "the package's signature names no single version; the feed offers 0.2.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(updates::version_refusal(c.comment, c.offered, running), std::optional<std::string>(c.reason))
        << c.comment;
  }
}

}  // namespace
