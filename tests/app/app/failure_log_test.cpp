/*
 * Checks the failure log at two levels: the text `line` builds from a time, version, label and
 * error, and what `append` does to the file on disk. Whole strings are compared, so a change of
 * wording or spacing in the layout fails. The file cases each start from a fresh temporary folder
 * and call `append` directly with ready-made text.
 */
#include "app/app/failure_log.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using model::Error;
namespace failure_log = app::failure_log;

using test_support::read_file;

// The message for the user comes first; an error's own detail and then its causes follow, each
// after " | ". The invalid and api cases carry no such tail.
TEST(FailureLogLineTest, LayoutPerErrorKind) {
  struct Case {
    Error error;
    const char* label;
    const char* line;
  };
  Case cases[] = {
      {Error::io("Permission denied (os error 13)"), "files",
       "1700000000 0.1.11 files: Local storage is unavailable | Permission denied (os error 13)\n"},
      {Error::network("error sending request", {"connection refused", "os error 111"}), "clients",
       "1700000000 0.1.11 clients: The connection failed. Check your internet connection and retry | error sending "
       "request | connection refused | os error 111\n"},
      {Error::invalid("This link is unavailable"), "sign-in", "1700000000 0.1.11 sign-in: This link is unavailable\n"},
      {Error::api(502), "folders", "1700000000 0.1.11 folders: The server could not accept this request (502)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_log::line(1700000000, "0.1.11", c.label, c.error), c.line);
}

TEST(FailureLogLineTest, ClockBeforeTheEpochWritesZero) {
  EXPECT_EQ(failure_log::line(-5, "0.1.11", "files", Error::sign_in_rejected()),
            "0 0.1.11 files: Sign in again to continue\n");
}

TEST(FailureLogLineTest, ControlCharactersNeverBreakTheLine) {
  // The literal is split after \x7f because a hex escape swallows every hex digit after it, here
  // the "de" of "del". \xc2\x85 and \xe2\x80\xa8 are U+0085 and U+2028, which some readers treat
  // as line breaks.
  const std::string cause =
      "first\nsecond\r\nthird\ttab\x1b[31mred\x7f"
      "del \xc2\x85nel \xe2\x80\xa8sep";
  const std::string line = failure_log::line(1, "0.1.11", "sign\nin", Error::sql(cause, {"deeper\ncause"}));
  // Each control character becomes one space, so "\r\n" leaves two, and a separator of several
  // bytes still leaves one.
  EXPECT_EQ(line,
            "1 0.1.11 sign in: Queue storage is unavailable | first second  third tab [31mred del  nel  sep | deeper "
            "cause\n");
  // Other text passes unchanged, multi-byte characters included.
  EXPECT_EQ(failure_log::line(1, "0.1.11", "files", Error::io("Ünïcødé — ok ✓")),
            "1 0.1.11 files: Local storage is unavailable | Ünïcødé — ok ✓\n");
}

TEST(FailureLogFileTest, CreatesTheFolderAndAppends) {
  test_support::TempDir temp;
  const auto logs = temp.path() / "data" / "logs";
  failure_log::append(logs, "one\n");
  failure_log::append(logs, "two\n");
  EXPECT_EQ(read_file(logs / "corvanta.log"), "one\ntwo\n");
}

TEST(FailureLogFileTest, DeletesOnlyALogOverTheLimit) {
  test_support::TempDir temp;
  const auto log = temp.path() / "corvanta.log";
  struct Case {
    std::size_t size;
    bool kept;
  };
  // The size is judged before the new text is added: 1,000,000 bytes are kept and grow to
  // 1,000,004, while one byte more makes the log start over.
  for (const Case c : {Case{1'000'000, true}, Case{1'000'001, false}}) {
    // The unnamed stream closes at the end of this statement, so `append` finds the full size on
    // disk.
    std::ofstream(log, std::ios::binary | std::ios::trunc) << std::string(c.size, 'x');
    failure_log::append(temp.path(), "new\n");
    const std::string content = read_file(log);
    if (c.kept) {
      EXPECT_EQ(content.size(), c.size + 4);
      EXPECT_EQ(content.substr(c.size), "new\n");
    } else {
      EXPECT_EQ(content, "new\n");
    }
  }
}

TEST(FailureLogFileTest, AFolderThatCannotBeMadeWritesNothingAndDoesNotFail) {
  test_support::TempDir temp;
  std::ofstream(temp.path() / "file") << "in the way";
  failure_log::append(temp.path() / "file" / "logs", "line\n");
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "file" / "logs"));
}

}  // namespace
