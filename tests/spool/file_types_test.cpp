/*
 * Runs a table of file names through the two name checks, whether a file is supported and which
 * content type it has. No file is created, so both answers must come from the name alone. The two
 * are checked separately because they can disagree: a name may be refused and still have a known
 * content type.
 */
#include <gtest/gtest.h>

#include "spool/spool.h"

namespace {

struct NameCase {
  const char* path;
  bool supported;
  const char* content_type;
};

// The expected type when a name has no extension or one that is not recognised.
constexpr const char* octet = "application/octet-stream";

TEST(FileTypes, JudgeNamesAndTheirContentTypes) {
  // Extensions match in any letter case and only the last one counts, so "report.pdf.zip" is not a
  // PDF. Leading-dot and "~$" names are refused yet keep their type, while "~notes.pdf" passes. A
  // dot in a parent folder such as ".cache" does not matter.
  const NameCase cases[] = {
      {"report.pdf", true, "application/pdf"},
      {"Report.PDF", true, "application/pdf"},
      {"scan.Png", true, "image/png"},
      {"photo.jpg", true, "image/jpeg"},
      {"photo.JPEG", true, "image/jpeg"},
      {"fax.tif", true, "image/tiff"},
      {"fax.tiff", true, "image/tiff"},
      {"logo.gif", true, "image/gif"},
      {"logo.bmp", true, "image/bmp"},
      {"logo.webp", true, "image/webp"},
      {"letter.doc", true, "application/msword"},
      {"letter.docx", true, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"ledger.xls", true, "application/vnd.ms-excel"},
      {"ledger.XLSX", true, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"deck.ppt", true, "application/vnd.ms-powerpoint"},
      {"deck.pptx", true, "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"export.csv", true, "text/csv"},
      {"notes.txt", true, "text/plain"},
      {"2023.return.final.pdf", true, "application/pdf"},
      {"/home/ann/.cache/returns/w2.pdf", true, "application/pdf"},
      {"~notes.pdf", true, "application/pdf"},
      {"caf\xE9.pdf", true, "application/pdf"},
      {".hidden.pdf", false, "application/pdf"},
      {"/home/ann/.hidden.pdf", false, "application/pdf"},
      {"~$Budget.xlsx", false, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".pdf", false, octet},
      {"notes", false, octet},
      {"archive.", false, octet},
      {"photo.heic", false, octet},
      {"report.pdf.zip", false, octet},
      {"report.pdf ", false, octet},
      {"report.p\xE9", false, octet},
      {"/home/ann/", false, octet},
      {"..", false, octet},
      {"", false, octet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(spool::supported(c.path), c.supported);
    EXPECT_EQ(spool::mime(c.path), c.content_type);
  }
}

}  // namespace
