/*
 * Pins the JSON of a watched file record: the exact text written, the inputs the reader takes or
 * refuses, and the failure for a path that is not UTF-8. One sample is kept both as text and as a
 * value, and the cases are small edits of it.
 */
#include <gtest/gtest.h>

#include "model/json.h"
#include "model/watched_file.h"
#include "support/json_cases.h"

using test_support::json_failure;
using test_support::replaced;
using model::WatchedFile;
using model::WatchedState;

namespace {

// Must match waiting() field by field. The modified value has 19 digits, more than a double can
// hold exactly, so it also shows that integers are not passed through floating point.
const std::string waiting_text =
    R"({"id":"1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d","account":"acct","path":"/home/ann/Print/Return.pdf",)"
    R"("file_name":"Return.pdf","file_size":48213,"modified":1700000000123456789,"detected_at":1700000003,)"
    R"("state":"to_file","queue_item":null})";

WatchedFile waiting() {
  return {"1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d", "acct", "/home/ann/Print/Return.pdf", "Return.pdf", 48213,
          1700000000123456789u, 1700000003, WatchedState::ToFile, std::nullopt};
}

TEST(WatchedFileJsonTest, WritesAllNineFields) {
  EXPECT_EQ(*model::to_json(waiting()), waiting_text);
  EXPECT_EQ(*model::from_json<WatchedFile>(waiting_text), waiting());

  WatchedFile filing = waiting();
  filing.state = WatchedState::Filing;
  filing.queue_item = "item";
  // The largest u64 must survive writing and reading; the table below tries one more, which is
  // refused.
  filing.modified = 18446744073709551615u;
  auto text = model::to_json(filing);
  ASSERT_TRUE(text.ok());
  EXPECT_NE(text->find(R"("modified":18446744073709551615,"detected_at":1700000003,"state":"filing",)"
                       R"("queue_item":"item"})"),
            std::string::npos);
  EXPECT_EQ(*model::from_json<WatchedFile>(*text), filing);
}

TEST(WatchedFileJsonTest, ReaderFollowsTheRecordRules) {
  // Edits the text directly, so digits beyond u64 and repeated members reach the reader as
  // written. The from text has to match the spelling in waiting_text.
  auto edited = [](std::string_view from, std::string_view to) { return replaced(waiting_text, from, to); };
  // As an object the record may omit queue_item, but the array form needs all nine values, so
  // eight are refused even though the ninth could be null.
  test_support::expect_json_reads<WatchedFile>({
      {edited(R"(,"queue_item":null)", ""), ""},
      {edited(R"("detected_at":1700000003,)", ""), "missing field `detected_at`"},
      {edited(R"("state":"to_file")", R"("state":"filed")"), ""},
      {edited(R"("state":"to_file")", R"("state":{"dismissed":null})"), ""},
      {edited(R"("state":"to_file")", R"("state":"to-file")"),
       "unknown variant `to-file`, expected one of `to_file`, `filing`, `filed`, `dismissed`"},
      {edited(R"("modified":1700000000123456789)", R"("modified":18446744073709551616)"),
       "invalid type: floating point `18446744073709551616`, expected u64"},
      {edited(R"("file_size":48213)", R"("file_size":null)"), "invalid type: null, expected u64"},
      {edited(R"("path")", R"("path":"/x","path")"), "duplicate field `path`"},
      {R"(["i","a","/p","p.pdf",1,2,3,"filed",null])", ""},
      {R"(["i","a","/p","p.pdf",1,2,3,"filed"])", "invalid length 8, expected struct WatchedFile with 9 elements"},
      {"{}", "missing field `id`"},
      {"[]", "invalid length 0, expected struct WatchedFile with 9 elements"},
      {"\"x\"", "invalid type: string \"x\", expected struct WatchedFile"},
  });
}

TEST(WatchedFileJsonTest, APathThatIsNotUtf8FailsTheWrite) {
  WatchedFile file = waiting();
  // 80 is a continuation byte with no lead byte before it, so the path is not valid UTF-8.
  file.path = "/home/ann/Print/\x80.pdf";
  EXPECT_EQ(json_failure(model::to_json(file)), "path contains invalid UTF-8 characters");
}

}  // namespace
