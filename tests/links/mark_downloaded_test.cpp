#include "links/mark_downloaded.h"

#include <sys/xattr.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

const std::string origin = "https://harlow.corvanta.test:8443";

// The mark as a file manager reads it: the user namespace's attribute.
std::optional<std::string> read_mark(const std::filesystem::path& path) {
  char value[256] = {};
  ssize_t size = getxattr(path.c_str(), "user.xdg.origin.url", value, sizeof value);
  if (size < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(size));
}

TEST(MarkDownloadedTest, WritesTheWorkspacesOriginAsTheFilesOrigin) {
  test_support::TempDir dir;
  auto copy = dir.path() / "Budget.xlsx";
  std::ofstream(copy) << "x";

  auto marked = links::mark_downloaded(copy, origin);
  ASSERT_TRUE(marked.ok()) << marked.error().debug();
  auto mark = read_mark(copy);
  if (!mark && errno == ENOTSUP) GTEST_SKIP() << "the temporary file system keeps no user attributes";
  EXPECT_EQ(mark, origin);

  // A second download of the same copy leaves one mark, the latest.
  const std::string other = "https://other.corvanta.test";
  ASSERT_TRUE(links::mark_downloaded(copy, other).ok());
  EXPECT_EQ(read_mark(copy), other);
}

TEST(MarkDownloadedTest, AFileSystemWithoutUserAttributesIsNoFailure) {
  // The kernel's process files keep no extended attributes of any kind.
  const std::filesystem::path unmarkable = "/proc/self/comm";
  ASSERT_TRUE(links::mark_downloaded(unmarkable, origin).ok());
  EXPECT_EQ(read_mark(unmarkable), std::nullopt);
}

TEST(MarkDownloadedTest, AFileThatCannotBeMarkedCannotBePrepared) {
  test_support::TempDir dir;
  auto marked = links::mark_downloaded(dir.path() / "gone.pdf", origin);
  ASSERT_FALSE(marked.ok());
  EXPECT_EQ(marked.error().text(), "This file couldn't be prepared for editing");
}

}  // namespace
