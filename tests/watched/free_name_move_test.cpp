/*
 * Tests moving a file into a directory under the first free name, numbering it from 2 when the
 * wanted name is taken. The tests use real files in a temporary directory and check the contents
 * on both sides, so an overwritten older file would be noticed. The last one swaps in its own set
 * of claim functions to reach the final fallback.
 */
#include "watched/free_name_move.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& content) { std::ofstream(path) << content; }

std::string read(const fs::path& path) {
  std::ostringstream content;
  content << std::ifstream(path).rdbuf();
  return content.str();
}

TEST(FreeNameMoveTest, NumbersTheStemAndKeepsTheExtension) {
  EXPECT_EQ(watched::numbered_name("Return.pdf", 2), "Return (2).pdf");
  // The number goes before the last dot only, so "a.b" is the stem and the extension keeps its
  // case.
  EXPECT_EQ(watched::numbered_name("a.b.PDF", 3), "a.b (3).PDF");
  EXPECT_EQ(watched::numbered_name("notes", 2), "notes (2)");
}

TEST(FreeNameMoveTest, TakesTheFirstNameThatNothingHolds) {
  test_support::TempDir temp;
  const fs::path filed = temp.path() / "Filed";
  fs::create_directory(filed);
  write(filed / "Return.pdf", "older");
  // The link leads nowhere, so a check that follows links would call this name free. It still
  // counts as taken, as does the directory below, which leaves "Return (4).pdf" as the first free
  // name.
  fs::create_symlink(temp.path() / "nowhere", filed / "Return (2).pdf");
  fs::create_directory(filed / "Return (3).pdf");
  write(temp.path() / "Return.pdf", "new");

  const auto moved = watched::move_to_free_name(temp.path() / "Return.pdf", filed, "Return.pdf");
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(*moved, filed / "Return (4).pdf");
  EXPECT_EQ(read(filed / "Return (4).pdf"), "new");
  EXPECT_EQ(read(filed / "Return.pdf"), "older");
  EXPECT_TRUE(fs::is_symlink(filed / "Return (2).pdf"));
  EXPECT_FALSE(fs::exists(temp.path() / "Return.pdf"));
}

// A mount that refuses both renaming without replacing and hard links still
// gets its PDFs filed, under a free name.
TEST(FreeNameMoveTest, FallsBackToACheckedRenameWhenNothingElseIsSupported) {
  // An empty optional is neither a success, a taken name nor an error: it makes the move try the
  // next function, here ending at `checked_rename`.
  const model::NameClaims refusing{
      [](const fs::path&, const fs::path&) -> model::Result<std::optional<bool>> { return std::optional<bool>(); },
      [](const fs::path&, const fs::path&) -> model::Result<std::optional<bool>> { return std::optional<bool>(); },
      model::checked_rename,
  };
  test_support::TempDir temp;
  const fs::path filed = temp.path() / "Filed";
  fs::create_directory(filed);
  write(filed / "Return.pdf", "older");
  write(temp.path() / "Return.pdf", "new");

  const auto moved = watched::move_to_free_name(temp.path() / "Return.pdf", filed, "Return.pdf", refusing);
  ASSERT_TRUE(moved.ok()) << moved.error().debug();
  EXPECT_EQ(*moved, filed / "Return (2).pdf");
  EXPECT_EQ(read(filed / "Return (2).pdf"), "new");
  EXPECT_EQ(read(filed / "Return.pdf"), "older");
  EXPECT_FALSE(fs::exists(temp.path() / "Return.pdf"));
}

}  // namespace
