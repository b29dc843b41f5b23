/*
 * Checks the model's small helpers against fixed answers: SHA-256 digests, base64 and hex text,
 * UUID creation and parsing, and path comparison. Expected values are literals written beside
 * their inputs, so a helper is judged against known text and not against itself. Encoders and
 * decoders are also run against one another: base64 text is decoded back to its bytes, and new
 * UUIDs go through the parser. Only the last path test touches the disk, building a small tree
 * with symbolic links in a temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "model/encoding.h"
#include "model/paths.h"
#include "model/sha256.h"
#include "model/uuid.h"
#include "support/temp_dir.h"

namespace {

// The span borrows the text's storage, so the string must outlive the call that uses it; a
// temporary passed in the same expression does. The length comes from the view, so zero bytes
// inside the text count.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Sha256Test, MatchesKnownDigests) {
  // Digests from sha256sum.
  struct Case {
    std::string input;
    const char* digest;
  };
  // The third input is 56 bytes long. SHA-256 padding adds at least 9 bytes, and 56 + 9 = 65 no
  // longer fits one 64-byte block, so the padding spills into a second one.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(model::hex(model::sha256(c.input)), c.digest);
}

TEST(Sha256Test, IncrementalUpdatesEqualOneShot) {
  std::string text(1000000, 'a');
  model::Sha256 hash;
  std::size_t offset = 0;
  // These sizes walk around the 64-byte block edge. 0, 1 and 63 bytes fill one block exactly, 64
  // adds a whole block, 65 ends at 193 with one byte left over, and 4096 then starts from that
  // partly filled block.
  for (std::size_t chunk : {0u, 1u, 63u, 64u, 65u, 4096u}) {
    hash.update(text.data() + offset, chunk);
    offset += chunk;
  }
  hash.update(text.data() + offset, text.size() - offset);
  // Moving after the last update but before finish shows that the running state and the length
  // counted so far travel with the object.
  model::Sha256 moved = std::move(hash);
  EXPECT_EQ(model::hex(moved.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // A checksum as the records keep it: base64 of the digest (from openssl dgst | base64).
  EXPECT_EQ(model::base64(model::sha256("abc")), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

TEST(EncodingTest, Base64PadsAndRoundTrips) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  // Lengths 1 to 6 cover both paddings and none. The bytes fb ff bf split into the six-bit values
  // 62, 63, 62, 63, which reach the last two letters of the alphabet, + and /. Strings holding
  // zero bytes need an explicit length, or the literal would end at the first zero.
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},
      {std::string("\0\0", 2), "AAA="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model::base64(bytes_of(c.bytes)), c.text);
    auto decoded = model::base64_decode(c.text);
    ASSERT_TRUE(decoded.has_value()) << c.text;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes);
  }
}

TEST(EncodingTest, Base64DecodeRefusesNonCanonicalText) {
  // Besides wrong lengths, stray characters and the URL-safe letters - and _, this covers spare
  // bits that are not zero. "Zg==" is the one text for "f"; in "Zh==" the letter h is 33, binary
  // 100001, and its low four bits belong to no byte, so they must be zero. "Zm9=" breaks the same
  // rule with two spare bits.
  for (const char* text : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm=v", "Zm9v\n", "Zm 9v", "Zm9-",
                           "Zm9_", "Zh==", "Zm9=", "Zm8=="}) {
    EXPECT_FALSE(model::base64_decode(text).has_value()) << text;
  }
}

TEST(EncodingTest, HexIsLowercaseFirstByteFirst) {
  // The explicit length keeps the leading zero byte, and 0x0f must come out as two digits, "0f",
  // not one.
  EXPECT_EQ(model::hex(bytes_of(std::string("\x00\x0f\xa0\xff", 4))), "000fa0ff");
  EXPECT_EQ(model::hex({}), "");
}

TEST(UuidTest, NewUuidsAreRandomVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = model::new_uuid();
    ASSERT_EQ(id.size(), 36u);
    // Index 14 opens the third group (8 + 1 + 4 + 1) and holds the version digit. Index 19 opens
    // the fourth, whose top two bits are 10 for this variant, leaving 8, 9, a or b.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    auto bytes = model::parse_uuid(id);
    ASSERT_TRUE(bytes.has_value());
    // The same version digit seen after parsing: characters 14 and 15 become byte 6, so the digit
    // is its high half.
    EXPECT_EQ((*bytes)[6] >> 4, 4);
    seen.insert(id);
  }
  // A set drops repeats, so a single duplicate among the 200 would make it smaller.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(UuidTest, AcceptsTheFourFormsInEitherCase) {
  const std::array<std::uint8_t, 16> expected = {0x67, 0xe5, 0x50, 0x44, 0x10, 0xb1, 0x42, 0x6f,
                                                 0x92, 0x47, 0xbb, 0x68, 0x0e, 0x5f, 0xe0, 0xc8};
  // Plain digits, hyphenated, hyphenated in braces, and hyphenated after "urn:uuid:" must give the
  // same 16 bytes. The hex digits may even mix cases within one text.
  for (const char* text : {"67e5504410b1426f9247bb680e5fe0c8", "67e55044-10b1-426f-9247-bb680e5fe0c8",
                           "67E55044-10B1-426F-9247-BB680E5FE0C8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
                           "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", "67E5504410b1426F9247BB680e5fe0c8"}) {
    auto parsed = model::parse_uuid(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(*parsed, expected) << text;
  }
  // Braces and the urn prefix go only with the hyphenated form, and the prefix itself is lowercase
  // only. Hyphens must stand at their exact places, and surrounding spaces or a line feed are not
  // trimmed.
  for (const char* text : {"", "67e5504410b1426f9247bb680e5fe0c", "67e5504410b1426f9247bb680e5fe0c8a",
                           "67e55044-10b1-426f-9247-bb680e5fe0c", "67e55044-10b1-426f-9247bb680e5fe0c8",
                           "67e5504-410b1-426f-9247-bb680e5fe0c8", "67e55044-10b1-426f-9247-bb680e5fe0cg",
                           "{67e5504410b1426f9247bb680e5fe0c8}", "{67e55044-10b1-426f-9247-bb680e5fe0c8",
                           "(67e55044-10b1-426f-9247-bb680e5fe0c8)", "URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8",
                           "urn:uuid:67e5504410b1426f9247bb680e5fe0c8", " 67e55044-10b1-426f-9247-bb680e5fe0c8",
                           "+7e55044-10b1-426f-9247-bb680e5fe0c8", "67e55044-10b1-426f-9247-bb680e5fe0c8\n"}) {
    EXPECT_FALSE(model::is_uuid(text)) << text;
  }
}

TEST(PathsTest, ComparesComponentByComponent) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Repeated slashes, a trailing slash and a "." inside a path do not matter. A leading "." does,
  // ".." is not resolved, letter case counts, and an absolute path differs from a relative one.
  const Case cases[] = {
      {"/home/ann/a.pdf", "/home/ann/a.pdf", true},
      {"/home//ann/a.pdf", "/home/ann/a.pdf", true},
      {"/home/ann/", "/home/ann", true},
      {"a//b/", "a/b", true},
      {"/home/./ann", "/home/ann", true},
      {"/home/ann/.", "/home/ann", true},
      {"//home/ann", "/home/ann", true},
      {"/home/Ann", "/home/ann", false},
      {"home/ann", "/home/ann", false},
      {"./a", "a", false},
      {"/a/../b", "/b", false},
      {"/a/b", "/a/bc", false},
      {"/a b", "/a/b", false},
      {"", "", true},
      {"/", "//", true},
      {"", "/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model::same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(model::same_path(c.b, c.a), c.same) << c.b << " vs " << c.a;
    // Keys must agree exactly when same_path does, so that comparing keys can stand in for
    // comparing paths.
    EXPECT_EQ(model::path_key(c.a) == model::path_key(c.b), c.same) << c.a << " vs " << c.b;
  }
}

TEST(PathsTest, LiesBelowComparesResolvedPaths) {
  test_support::TempDir temp;
  const auto root = temp.path() / "data";
  std::filesystem::create_directories(root / "editing" / "a");
  std::filesystem::create_directories(temp.path() / "outside");
  // One link gives the root a second name; the other sits inside the root but leads out of it.
  // Comparing path text alone would misjudge both.
  std::filesystem::create_directory_symlink(root, temp.path() / "alias");
  std::filesystem::create_directory_symlink(temp.path() / "outside", root / "editing" / "away");
  struct Case {
    std::filesystem::path path;
    // Counts the components below the base directory: editing/a/copy.xlsx has depth 2 under
    // editing, editing/a has 1 and editing/a/b/x has 3. The depth must match exactly.
    std::size_t depth;
    bool below;
  };
  const Case cases[] = {
      {root / "editing" / "a" / "copy.xlsx", 2, true},           // need not exist
      {temp.path() / "alias" / "editing" / "a" / "x", 2, true},  // another spelling of the root
      {root / "editing" / "a", 2, false},                        // too shallow
      {root / "editing" / "a" / "b" / "x", 2, false},            // too deep
      {root / "editing" / "a" / ".." / ".." / ".." / "outside" / "x", 2, false},
      {root / "editing" / "away" / "x", 2, false},               // a link that leads elsewhere
      {temp.path() / "outside" / "a" / "x", 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model::lies_below(root / "editing", c.path, c.depth), c.below) << c.path;
  }
}

}  // namespace
