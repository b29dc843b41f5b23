/*
 * Tests three ways of giving a file a new name without overwriting one that exists: an exclusive
 * rename, a hard link, and a checked rename. Small adapters bring them to one signature, and a
 * single loop puts them through the same steps: a taken name, a free name, then a source that is
 * gone. The steps depend on their order, since the second uses up the source file.
 */
#include "model/move_without_replacing.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so it is flushed and closed when the statement ends and the content
// is on hand for the next call.
void write(const fs::path& path, const std::string& content) { std::ofstream(path) << content; }

std::string read(const fs::path& path) { return test_support::read_file(path); }

TEST(MoveWithoutReplacingTest, BothWaysOfClaimingANameRefuseATakenOne) {
  using Claim = model::Result<bool> (*)(const fs::path&, const fs::path&);
  // The first two functions return an optional inside a Result. An error means the attempt failed,
  // an empty optional that the method is unsupported, and the bool whether the name was claimed.
  // The adapters turn "unsupported" into an error, so the test fails there instead of passing
  // unnoticed.
  const std::pair<const char*, Claim> claims[] = {
      {"rename", [](const fs::path& from, const fs::path& to) -> model::Result<bool> {
         auto renamed = model::rename_into_place(from, to);
         if (!renamed) return std::move(renamed).error();
         if (!renamed->has_value()) return model::Error::io("renaming without replacing is not supported here");
         return **renamed;
       }},
      {"link", [](const fs::path& from, const fs::path& to) -> model::Result<bool> {
         auto linked = model::link_into_place(from, to);
         if (!linked) return std::move(linked).error();
         if (!linked->has_value()) return model::Error::io("hard links are not supported here");
         return **linked;
       }},
      {"checked rename", model::checked_rename},
  };
  for (const auto& [label, claim] : claims) {
    // A fresh directory per method, because the previous round has moved its source file.
    test_support::TempDir temp;
    write(temp.path() / "a.pdf", "mine");
    write(temp.path() / "taken.pdf", "theirs");

    const auto refused = claim(temp.path() / "a.pdf", temp.path() / "taken.pdf");
    // A taken name is an ordinary answer, ok with false, and both files must keep their content.
    ASSERT_TRUE(refused.ok()) << label;
    EXPECT_FALSE(*refused) << label;
    EXPECT_EQ(read(temp.path() / "taken.pdf"), "theirs") << label;
    EXPECT_EQ(read(temp.path() / "a.pdf"), "mine") << label;

    const auto placed = claim(temp.path() / "a.pdf", temp.path() / "free.pdf");
    ASSERT_TRUE(placed.ok()) << label;
    EXPECT_TRUE(*placed) << label;
    EXPECT_EQ(read(temp.path() / "free.pdf"), "mine") << label;
    EXPECT_FALSE(fs::exists(temp.path() / "a.pdf")) << label;

    // The source was moved in the step before and other.pdf is free, so the error can only come
    // from the missing source.
    const auto gone = claim(temp.path() / "a.pdf", temp.path() / "other.pdf");
    ASSERT_FALSE(gone.ok()) << label;
    EXPECT_EQ(gone.error().kind(), model::Error::Kind::Io) << label;
  }
}

}  // namespace
