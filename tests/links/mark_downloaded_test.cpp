#include "links/mark_downloaded.h"

#include <sys/xattr.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

std::uint64_t unix_seconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

TEST(MarkDownloadedTest, ValueCarriesTheSecondsInLowerCaseHexOfAtLeastEightDigits) {
  EXPECT_EQ(links::download_mark_value(1'700'000'000), "0081;6553f100;Corvanta;");
  EXPECT_EQ(links::download_mark_value(0), "0081;00000000;Corvanta;");
  EXPECT_EQ(links::download_mark_value(0x1'0000'00ab), "0081;1000000ab;Corvanta;");
}

TEST(MarkDownloadedTest, WritesTheMarkAsAUserAttribute) {
  test_support::TempDir dir;
  auto copy = dir.path() / "Budget.xlsx";
  std::ofstream(copy) << "x";

  auto before = unix_seconds();
  auto marked = links::mark_downloaded(copy);
  auto after = unix_seconds();
  ASSERT_TRUE(marked.ok()) << marked.error().debug();

  char value[64] = {};
  ssize_t size = getxattr(copy.c_str(), "user.com.apple.quarantine", value, sizeof value - 1);
  if (size < 0 && errno == ENOTSUP) {
    std::printf("The temporary file system keeps no user attributes: the written value is not checked.\n");
    return;
  }
  ASSERT_GT(size, 0);
  std::string written(value, static_cast<std::size_t>(size));
  EXPECT_TRUE(written == links::download_mark_value(before) || written == links::download_mark_value(after))
      << written;
}

TEST(MarkDownloadedTest, AMissingFileCannotBePrepared) {
  test_support::TempDir dir;
  auto marked = links::mark_downloaded(dir.path() / "gone.pdf");
  ASSERT_FALSE(marked.ok());
  EXPECT_EQ(marked.error().text(), "This file couldn't be prepared for editing");
}

}  // namespace
