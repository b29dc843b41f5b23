/*
 * Checks when the print folder under a documents directory is suggested and how suggestions are
 * written as JSON. The first test varies the watched list against one fixed documents path; the
 * second passes the suggestions straight to the JSON writer.
 */
#include "watched/suggestions.h"

#include <gtest/gtest.h>

namespace {

using watched::Suggestion;
using watched::WatchedFolder;

TEST(SuggestionsTest, OffersThePrintFolderUntilItIsWatched) {
  const std::filesystem::path documents = "/home/ada/Documents";
  const Suggestion print{"/home/ada/Documents/Corvanta Print", "Corvanta Print"};
  struct Case {
    const char* label;
    std::vector<std::filesystem::path> watched;
    bool offered;
  };
  // Matching covers the whole path: extra separators still match and withdraw the offer, while a
  // subfolder, another parent or different letter case leaves it standing.
  const Case cases[] = {
      {"nothing watched", {}, true},
      {"watched as offered", {"/home/ada/Documents/Corvanta Print"}, false},
      {"watched with a trailing separator", {"/home/ada/Documents/Corvanta Print/"}, false},
      {"watched with a doubled separator", {"/home/ada/Documents//Corvanta Print"}, false},
      {"a subfolder of it", {"/home/ada/Documents/Corvanta Print/2024"}, true},
      {"the same name elsewhere", {"/home/ada/Corvanta Print"}, true},
      {"another letter case", {"/home/ada/Documents/corvanta print"}, true},
  };
  for (const Case& c : cases) {
    std::vector<WatchedFolder> folders;
    for (const auto& path : c.watched) folders.push_back({path, 0, std::nullopt});
    const auto offered = watched::suggestions(documents, folders);
    EXPECT_EQ(offered, c.offered ? std::vector<Suggestion>{print} : std::vector<Suggestion>{}) << c.label;
  }
}

TEST(SuggestionsTest, WritesPathThenLabel) {
  const auto written = watched::suggestions_json(watched::suggestions("/home/ada/Documents", {}));
  // Stops the test here on failure, since the next line dereferences the result.
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, R"([{"path":"/home/ada/Documents/Corvanta Print","label":"Corvanta Print"}])");
  EXPECT_EQ(*watched::suggestions_json({}), "[]");
  // Byte 0xff never occurs in valid UTF-8, so this path must produce a Json error.
  const auto unwritable = watched::suggestions_json(watched::suggestions("/home/\xff", {}));
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(unwritable.error().kind(), model::Error::Kind::Json);
}

}  // namespace
