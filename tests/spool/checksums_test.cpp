/*
 * Checks the spool's copying and hashing against digests computed separately with OpenSSL. For
 * each size, a patterned file is written to a temporary folder, copied, and compared by byte
 * count, whole digest, part digests and content; the source is then hashed again without a copy.
 * The other tests cover a target that already exists and a source that does not.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/queue_item.h"
#include "oracle.h"
#include "spool/spool.h"
#include "support/temp_dir.h"

namespace {

using spool_test::sha256_base64;

constexpr std::uint64_t part = model::part_size;

TEST(Checksums, EachPartAndTheWholeFileMatchAnIndependentDigest) {
  // Sizes sit on and around the part boundary: part + 1, for example, gives two parts, the second
  // one byte long.
  const std::uint64_t sizes[] = {1, 65'536, part, part + 1, 12 * 1024 * 1024, 2 * part};
  test_support::TempDir dir;
  for (const auto size : sizes) {
    SCOPED_TRACE(size);
    const std::string bytes = spool_test::patterned_bytes(size);
    const auto source = dir.path() / ("source-" + std::to_string(size));
    const auto target = dir.path() / ("copy-" + std::to_string(size));
    spool_test::write_file(source, bytes);

    std::vector<std::string> expected_parts;
    // A file of exactly one part or less must report an empty part list, not a list of one.
    if (size > part) {
      for (std::uint64_t start = 0; start < size; start += part) {
        expected_parts.push_back(sha256_base64(std::string_view(bytes).substr(start, part)));
      }
    }

    auto copied = spool::copy_and_hash(source, target);
    ASSERT_TRUE(copied) << copied.error().debug();
    EXPECT_EQ(copied->bytes, size);
    EXPECT_EQ(copied->checksum, sha256_base64(bytes));
    EXPECT_EQ(copied->part_checksums, expected_parts);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(spool_test::read_file(target) == bytes);

    auto whole = spool::checksum(source);
    ASSERT_TRUE(whole) << whole.error().debug();
    EXPECT_EQ(*whole, sha256_base64(bytes));
  }
}

TEST(Checksums, CopyNeverOverwritesAnExistingTarget) {
  test_support::TempDir dir;
  spool_test::write_file(dir.path() / "source", "new content");
  spool_test::write_file(dir.path() / "copy", "kept");
  auto copied = spool::copy_and_hash(dir.path() / "source", dir.path() / "copy");
  ASSERT_FALSE(copied);
  EXPECT_TRUE(copied.error().is(model::Error::Kind::Io));
  EXPECT_EQ(spool_test::read_file(dir.path() / "copy"), "kept");
}

TEST(Checksums, MissingFilesFailAsLocalStorageErrors) {
  test_support::TempDir dir;
  auto copied = spool::copy_and_hash(dir.path() / "absent", dir.path() / "copy");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().text(), "Local storage is unavailable");
  // A failed open of the source must not leave an empty target behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "copy"));

  auto sum = spool::checksum(dir.path() / "absent");
  ASSERT_FALSE(sum);
  EXPECT_TRUE(sum.error().is(model::Error::Kind::Io));
}

}  // namespace
