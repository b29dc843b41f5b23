/*
 * Compares the files embedded at build time with their sources on disk, and the table's script
 * digests with ones computed here by OpenSSL. A last table made by hand holds data that cannot be
 * unpacked.
 */
#include "platform/embed/embedded.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "embedded/fixture.h"

namespace {

std::string source_file(const std::string& relative) {
  // The embedded paths begin with a slash, which also serves as the separator after FIXTURE_DIR.
  std::ifstream in(std::string(FIXTURE_DIR) + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string csp_digest(const std::string& data) {
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), hash, &length, EVP_sha256(), nullptr);
  unsigned char base64[64] = {};
  EVP_EncodeBlock(base64, hash, length);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

TEST(EmbeddedTest, EveryFileDecodesToItsSource) {
  const auto& table = embedded::fixture();
  ASSERT_EQ(table.files.size(), 2u);
  for (const char* path : {"/a.txt", "/sub/b.js"}) {
    auto decoded = platform::embed::lookup(table, path);
    ASSERT_TRUE(decoded) << path;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), source_file(path)) << path;
  }
  EXPECT_FALSE(platform::embed::lookup(table, "/missing.txt"));
  EXPECT_FALSE(platform::embed::lookup(table, "a.txt"));
}

TEST(EmbeddedTest, ScriptsGetTheirDigest) {
  const auto& table = embedded::fixture();
  ASSERT_EQ(table.script_digests.size(), 1u);
  EXPECT_EQ(table.script_digests[0], csp_digest(source_file("/sub/b.js")));
  // SHA-256 gives 32 bytes, which are 44 characters in base64; the 8 characters before them and
  // the closing quote make 53.
  EXPECT_EQ(table.script_digests[0].size(), 53u);
}

TEST(EmbeddedTest, DataThatDoesNotDecompressIsMissing) {
  static const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37, 0x42};
  const platform::embed::File files[] = {{"/index.html", garbage, sizeof garbage, 100}};
  const platform::embed::Table table{files, {}};
  // Damaged data gives the same empty result as an unknown path.
  EXPECT_FALSE(platform::embed::lookup(table, "/index.html"));
}

}  // namespace
