/*
 * Checks the rules that turn workspace names and ids into local names and paths: cleaning and
 * shortening a file name, taking a folder name from an id, accepting or refusing a copy's path,
 * and naming a copy that holds refused changes. The larger tests run over a table of inputs with
 * exact expected results and stream the input into the failure message, so a broken row names
 * itself. The tests write no file and open no store; the paths in them need not exist.
 */
#include "editing/local_copy.h"

#include <gtest/gtest.h>

#include "editing/saving.h"

namespace {

using editing::local_name;

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Unicode scalar values in UTF-8 text.
std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  // A UTF-8 continuation byte has the form 10xxxxxx, so counting the other bytes counts the
  // characters: "é" is C3 A9 and adds 1.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(LocalNameTest, CleansTheWorkspaceName) {
  struct Case {
    std::string name;
    std::optional<std::string> expected;
  };
  // The rows fix the order of the steps. Forbidden characters become "_" first, then blanks are
  // trimmed, then leading full stops: "../../etc/x.pdf" turns into ".._.._etc_x.pdf" and ends as
  // "_.._etc_x.pdf".
  const Case cases[] = {
      {"Budget.xlsx", "Budget.xlsx"},
      {"report:2024?.pdf", "report_2024_.pdf"},
      {"a<b>c\"d|e*f\\g.txt", "a_b_c_d_e_f_g.txt"},
      {"  ..notes.docx ", "notes.docx"},
      {". notes.docx", " notes.docx"},  // the blank after the removed full stop stays
      {"\tnotes.pdf", "_notes.pdf"},    // mapped before the trim
      {"a\u0085b\x7f.pdf", "a_b_.pdf"},
      {"\u3000Scan.PDF\u00a0", "Scan.PDF"},
      {"../../etc/x.pdf", "_.._etc_x.pdf"},
      {"..\\..\\x.pdf", "_.._x.pdf"},
      {". . .", std::nullopt},
      {"", std::nullopt},
      {"notes", std::nullopt},
      {"~$Budget.xlsx", std::nullopt},
      {"photo.heic", std::nullopt},
      {"archive.", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(local_name(c.name), c.expected) << c.name;
}

TEST(LocalNameTest, ShortensLongNamesKeepingTheExtension) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // The limit of 80 characters covers the extension, so ".pdf" leaves 76 for the stem. The byte
  // limit of 255 can bite earlier: with four-byte characters, (255 - 4) / 4 leaves 62 whole ones,
  // 252 bytes with ".pdf".
  const Case cases[] = {
      {repeat("a", 76) + ".pdf", repeat("a", 76) + ".pdf"},                  // 80 characters
      {repeat("a", 77) + ".pdf", repeat("a", 76) + ".pdf"},                  // 81
      {repeat("b", 77) + ".docx", repeat("b", 75) + ".docx"},                // 82
      {repeat("c", 75) + " d" + repeat("e", 20) + ".PDF", repeat("c", 75) + ".PDF"},  // trailing blank trimmed
      {repeat("é", 100) + ".txt", repeat("é", 76) + ".txt"},                 // two bytes each: 156 bytes
      // Four bytes a character: within 80 characters but over 255 bytes.
      {repeat("\U0001F4C4", 70) + ".pdf", repeat("\U0001F4C4", 62) + ".pdf"},
      {repeat("\U0001F4C4", 100) + ".xlsx", repeat("\U0001F4C4", 62) + ".xlsx"},
  };
  for (const auto& c : cases) {
    auto name = local_name(c.name);
    ASSERT_TRUE(name) << c.name;
    EXPECT_EQ(*name, c.expected) << c.name;
    EXPECT_LE(characters(*name), editing::local_name_limit);
    EXPECT_LE(name->size(), editing::local_name_byte_limit);
  }
}

TEST(LocalNameTest, ABlankStemShortenedToNothingIsRefused) {
  // Removing the full stop leaves 91 blanks before the "x". The cut to 76 characters drops the
  // "x", and trimming the blanks that remain leaves no stem.
  EXPECT_EQ(local_name(". " + repeat(" ", 90) + "x.pdf"), std::nullopt);
}

TEST(FolderPartTest, TakesTheFirstTwelveAsciiLettersAndDigits) {
  EXPECT_EQ(editing::folder_part("1b4e28ba-2fa1-41d2-883f-0016d3cca427"), "1b4e28ba2fa1");
  EXPECT_EQ(editing::folder_part("9F86D081884C7D65"), "9F86D081884C");
  // Characters that do not count are skipped, not replaced, and a short result is not padded.
  EXPECT_EQ(editing::folder_part("é-1/../2"), "12");
  EXPECT_EQ(editing::folder_part(""), "");
}

TEST(TrustedCopyTest, OnlyTheShapeTheProgramMakes) {
  const std::filesystem::path store = "/home/ann/.local/share/corvanta";
  struct Case {
    std::string path;
    bool trusted;
  };
  // Counting parts is not enough: "a/../x.pdf" has the right number below "editing" but is refused
  // for its "..". A doubled slash changes nothing.
  const Case cases[] = {
      {"/home/ann/.local/share/corvanta/editing/9f86d081884c/1b4e28ba2fa1/Budget.xlsx", true},
      {"/home/ann/.local/share//corvanta/editing/a/b/x.pdf", true},
      {"/home/ann/.local/share/corvanta/editing/a/x.pdf", false},
      {"/home/ann/.local/share/corvanta/editing/a/b/c/x.pdf", false},
      {"/home/ann/.local/share/corvanta/editing/a/../x.pdf", false},
      {"/home/ann/.local/share/corvanta/editing/../../x/y.pdf", false},
      {"/home/ann/.local/share/corvanta/editing/a/b/..", false},
      {"/home/ann/.local/share/corvanta/editing/./b/x.pdf", false},
      {"/home/ann/.local/share/corvanta/spool/a/b/x.pdf", false},
      {"/home/ann/Documents/editing/a/b/x.pdf", false},
      {"editing/a/b/x.pdf", false},
  };
  for (const auto& c : cases) EXPECT_EQ(editing::trusted_copy(store, c.path), c.trusted) << c.path;
}

TEST(CopyNameTest, PutsTheMarkBetweenStemAndExtension) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // The mark goes before the last full stop of the last path part. A leading full stop starts no
  // extension, so ".profile" gets the mark at its end.
  const Case cases[] = {
      {"Budget.final.xlsx", "Budget.final (my changes).xlsx"},
      {"README", "README (my changes)"},
      {".profile", ".profile (my changes)"},
      {"reports/Q1.pdf", "Q1 (my changes).pdf"},
      {"..", " (my changes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(editing::copy_name(c.name), c.expected) << c.name;
}

}  // namespace
