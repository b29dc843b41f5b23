/*
 * Pins which paths count as PDFs by name, using paths as plain text and creating no files, and how
 * a name divides into stem and extension.
 */
#include "watched/pdf_name.h"

#include <gtest/gtest.h>

namespace {

TEST(PdfNameTest, AcceptsPdfsByNameOnly) {
  struct Case {
    const char* path;
    bool pdf;
  };
  const Case cases[] = {
      {"/in/Return 2024.PDF", true},
      {"/in/a.b.pdf", true},
      {"/in/~memo.pdf", true},
      {"/in/x.Pdf", true},
      {"relative.pdf", true},
      {"/in/.pdf", false},
      {"/in/.scan.pdf", false},
      {"/in/~$memo.pdf", false},
      {"/in/memo.pdfx", false},
      {"/in/memo.pdf.tmp", false},
      {"/in/memo", false},
      {"/in/memo.", false},
      {"/in/memo.pd", false},
      {"/in/folder.pdf/", false},
      {"/", false},
      {"/in/bad\xff.pdf", false},
  };
  for (const Case& c : cases) {
    // An accepted path yields its last component with letter case kept, so "/in/Return 2024.PDF"
    // expects "Return 2024.PDF"; a rejected one expects nullopt.
    const std::optional<std::string> expected =
        c.pdf ? std::optional(std::filesystem::path(c.path).filename().string()) : std::nullopt;
    EXPECT_EQ(watched::pdf_name(c.path), expected) << c.path;
  }
}

TEST(PdfNameTest, SplitsAtTheLastDotUnlessItLeads) {
  EXPECT_EQ(watched::split_name("Return.pdf").stem, "Return");
  EXPECT_EQ(watched::split_name("a.b.PDF").stem, "a.b");
  EXPECT_EQ(watched::split_name("a.b.PDF").extension, "PDF");
  // A dot in first position starts no extension, so the whole name is the stem.
  EXPECT_EQ(watched::split_name(".profile").stem, ".profile");
  EXPECT_EQ(watched::split_name(".profile").extension, "");
}

}  // namespace
