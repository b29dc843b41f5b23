/*
 * Checks signature verification against signatures made by the minisign program through Signer.
 * Keys and signatures travel as base64 of whole minisign files, so the helpers decode a file, read
 * or replace one line and encode it again. parse_public_key must accept the key first; then
 * verified_comment gives the trusted comment of a good signature, and verify a yes or no.
 */
#include "app/updates/minisign.h"

#include <gtest/gtest.h>

#include "signer.h"

namespace {

using updates_test::Form;
using updates_test::Signer;

// The zero byte in the middle would cut the data short if it were handled as a C string.
const std::vector<std::uint8_t> package = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 42, 43, 44};

// Rewrites one line of a signature file (0: untrusted comment, 1: signature,
// 2: trusted comment, 3: global signature).
std::string with_line(const std::string& signature, int index, const std::string& line) {
  // Each round moves start past one line break, and the replacement stops before the next, which
  // stays in place. index must name a line that exists: past the last line break, find gives npos,
  // and adding 1 wraps to 0.
  std::string file = updates_test::unbase64(signature);
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = file.find('\n', start) + 1;
  file.replace(start, file.find('\n', start) - start, line);
  return updates_test::base64(file);
}

// Gives the line that with_line would replace, without its line break.
std::string line_of(const std::string& signature, int index) {
  std::string file = updates_test::unbase64(signature);
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = file.find('\n', start) + 1;
  return file.substr(start, file.find('\n', start) - start);
}

class MinisignTest : public ::testing::Test {
 protected:
  Signer signer;
  // Has to stay below signer, whose public key it parses.
  updates::PublicKey key = *updates::parse_public_key(signer.public_key());
};

TEST_F(MinisignTest, GivesTheTrustedCommentOnlyOfASignatureThatVerifies) {
  const std::string comment = "timestamp:1700000000\tversion:0.2.0";
  const std::string signature = signer.sign(package, Form::prehashed, comment);
  EXPECT_EQ(updates::verified_comment(key, package, signature), comment);
  auto tampered = package;
  // Flips the lowest bit of the last byte, so 44 becomes 45. The length stays the same and only
  // the content gives the change away.
  tampered.back() ^= 1;
  EXPECT_FALSE(updates::verified_comment(key, tampered, signature));
  // The package is untouched here. The edit breaks the global signature, which covers the trusted
  // comment.
  EXPECT_FALSE(updates::verified_comment(key, package, with_line(signature, 2, "trusted comment: version:9.9.9")));
}

TEST_F(MinisignTest, AcceptsBothSignatureForms) {
  // 152 base64 characters are 38 groups of four, so the file has 112 to 114 bytes: the comment
  // line and the key line together.
  ASSERT_EQ(signer.public_key().size(), 152u);
  EXPECT_TRUE(updates::verify(key, package, signer.sign(package, Form::plain)));
  EXPECT_TRUE(updates::verify(key, package, signer.sign(package, Form::prehashed)));
}

TEST_F(MinisignTest, RefusesWhatTheKeyDidNotSign) {
  Signer other;
  auto plain = signer.sign(package, Form::plain);
  auto prehashed = signer.sign(package, Form::prehashed);
  auto other_trusted = signer.sign(package, Form::prehashed, "timestamp:1800000000");
  auto tampered = package;
  tampered.back() ^= 1;

  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    std::string signature;
  };
  // The swapped letters turn RW, the base64 start of "Ed", into RU, that of "ED". The plain
  // signature then claims to cover a hash of the package instead of the package itself.
  Case cases[] = {
      {"tampered data, plain form", tampered, plain},
      {"tampered data, prehashed form", tampered, prehashed},
      {"another key", package, other.sign(package)},
      {"edited trusted comment", package, with_line(prehashed, 2, "trusted comment: timestamp:1800000000")},
      {"trusted comment of another signature",
       package, with_line(prehashed, 2, line_of(other_trusted, 2))},
      {"form letters swapped", package, with_line(plain, 1, "RU" + line_of(plain, 1).substr(2))},
      {"signature file cut short", package, updates_test::base64(updates_test::unbase64(prehashed).substr(0, 150))},
      {"not base64", package, "not a signature"},
      {"empty", package, ""},
  };
  for (const auto& c : cases) EXPECT_FALSE(updates::verify(key, c.data, c.signature)) << c.what;
}

TEST_F(MinisignTest, UntrustedCommentIsNotCovered) {
  // Neither signature in the file covers this line, so a good result says nothing about its text.
  auto signature = with_line(signer.sign(package), 0, "untrusted comment: anything");
  EXPECT_TRUE(updates::verify(key, package, signature));
}

TEST(MinisignKeyTest, ReadsOnlyAWholePublicKeyFile) {
  Signer signer;
  std::string file = updates_test::unbase64(signer.public_key());
  // The key line holds 42 bytes: two algorithm letters, an eight-byte key id and the 32-byte key.
  // In base64 that makes 42 / 3 * 4 = 56 characters.
  std::string key_line = file.substr(file.find('\n') + 1, 56);
  const std::string refused[] = {
      "",
      "not base64!",
      updates_test::base64(key_line),                            // the key line without its comment line
      updates_test::base64(file.substr(0, file.size() - 10)),  // cut short
      updates_test::base64("untrusted comment: x\nRU" + key_line.substr(2) + "\n"),  // not an Ed25519 key
  };
  for (const auto& text : refused) EXPECT_FALSE(updates::parse_public_key(text)) << text;
  EXPECT_TRUE(updates::parse_public_key(signer.public_key()));
}

}  // namespace
