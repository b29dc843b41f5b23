/*
 * Holds read_written_form, the exact reader, to one rule: it accepts a text only if the full
 * reader reads it and the writer gives back the very same bytes. Sample records with many kinds of
 * field are written out, then the text is used as it is, altered by hand, or changed by one byte
 * at a time. expect_judged_like_the_full_reader makes the comparison, with tree_read supplying the
 * full reader's answer. A text that is valid but written differently must still be readable
 * through from_json.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/account.h"
#include "model/json_codec.h"
#include "model/queue_item.h"
#include "model/record_json.h"
#include "model/settings.h"
#include "support/json_cases.h"

using test_support::replaced;

namespace {

// The quotes and the backslash in these values force escapes inside a nested record, and one
// optional is left empty among filled ones.
model::Destination job_destination() {
  return {"5a0c5f0e-0d7e-4c2b-9b8e-1f2a3b4c5d6e", "Birch \"Harbor\" & Sons", "c0ffee00-1234-4abc-8def-0123456789ab",
          "2024\\Returns", "folder", "t-1", "Job", std::nullopt, "W-2"};
}

// An item with every kind of field set, and text that needs every escape.
model::QueueItem rich_item() {
  model::QueueItem item;
  item.id = "00000000-0000-4000-8000-000000000001";
  item.operation_uuid = "11111111-2222-4333-8444-555555555555";
  item.account = std::string(64, 'a');
  // Mixes multi-byte characters, a tab, a quote, a backslash and control bytes. The byte 0x7f is
  // the odd one out, as the writer leaves it unescaped.
  item.source = "/home/ana/Zürich €/tab\there/quote\"/back\\slash/\x01\x1f\x7f.pdf";
  item.spool = "/home/ana/.local/share/spool/x";
  item.file_name = "line\nbreak\b\f\r.pdf";
  // The largest 64-bit value; attempts below likewise holds the largest 32-bit one. Adding one to
  // either gives the overflow cases at the end.
  item.file_size = 18'446'744'073'709'551'615u;
  item.content_type = "application/pdf";
  item.checksum = "n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=";
  item.part_checksums = {"a", "b/c", ""};
  item.destination = job_destination();
  item.state = model::QueueState::Cancelling;
  item.session = "upload-session";
  item.parts = {{1, "\"9b2cf535f27731c974343645a3985328\""}, {2, "e"}};
  item.web_url = "https://app.corvanta.com/files/x";
  item.error = "The server could not accept this request (409)";
  item.attempts = 4'294'967'295u;
  item.retry_at = 0;
  item.version_of = model::VersionTarget{"f", "c", 7, "e"};
  return item;
}

model::Settings rich_settings() {
  model::Settings settings;
  settings.autostart = true;
  settings.recent_clients = {job_destination(), {"c", "Acme", std::nullopt, "", "root", {}, {}, {}, {}}};
  // The three folders hold a filled set, no set and an empty set. An absent set and an empty one
  // are different records, so reading must keep them apart.
  settings.watched_folders = {{"/home/ana/Corvanta Print", 1'700'000'000, std::set<std::string>{"a.pdf", "b.pdf"}},
                              {"/srv/scans", 0, std::nullopt},
                              {"/srv/empty", 5, std::set<std::string>{}}};
  return settings;
}

// What the full reader makes of `text`, through the parsed tree.
template <typename T>
model::Result<T> tree_read(std::string_view text) {
  auto value = model::parse_json(text);
  if (!value) return std::move(value).error();
  // Goes straight to the codec instead of through from_json, whose result is compared with this
  // one later.
  return model::JsonCodec<T>::read(*value);
}

// The exact reader takes precisely the texts that the full reader reads and
// the writer writes again unchanged, and reads the same record from them.
template <typename T>
void expect_judged_like_the_full_reader(const std::string& text) {
  T exact{};
  const bool taken = model::read_written_form(text, &exact);
  auto full = tree_read<T>(text);
  // The order of the tests matters: the record is read only after full.ok(), and the written text
  // only after to_json has succeeded.
  const bool written_again = full.ok() && model::to_json(*full).ok() && *model::to_json(*full) == text;
  ASSERT_EQ(taken, written_again) << text;
  // For a refused text, agreeing on the refusal is all there is to check; exact is not looked at.
  if (!taken) return;
  EXPECT_EQ(exact, *full) << text;
  // With a null target the reader only judges the text, and it must reach the same verdict as when
  // it fills a record.
  EXPECT_TRUE(model::read_written_form<T>(text, nullptr)) << text;
  auto read = model::from_json<T>(text);
  ASSERT_TRUE(read.ok()) << text;
  EXPECT_EQ(*read, *full) << text;
}

TEST(JsonExactTest, WrittenRecordsAreTheirOwnWrittenForm) {
  model::QueueItem bare;
  bare.id = "q";
  const std::string item = *model::to_json(rich_item());
  const std::string settings = *model::to_json(rich_settings());
  const std::string account = *model::to_json(model::Account{"https://a.example", "u", "t", "Ána", "W"});
  // The bare item has only its id set, so it covers default values where the rich one covers
  // filled fields.
  for (const std::string& text : {item, *model::to_json(bare)}) {
    expect_judged_like_the_full_reader<model::QueueItem>(text);
  }
  expect_judged_like_the_full_reader<model::Settings>(settings);
  expect_judged_like_the_full_reader<model::Settings>(*model::to_json(model::Settings{}));
  // An optional record is written either as the record itself or as null, and both texts must
  // count as written forms.
  expect_judged_like_the_full_reader<std::optional<model::Account>>(account);
  expect_judged_like_the_full_reader<std::optional<model::Account>>("null");
  EXPECT_TRUE(model::read_written_form<model::QueueItem>(item, nullptr));
  EXPECT_TRUE(model::read_written_form<model::Settings>(settings, nullptr));
}

// Text that reads as the same record but that the writer would write
// otherwise: an older writer's, or one changed by hand.
TEST(JsonExactTest, OtherFormsOfTheSameRecordAreReadButNotTakenAsWritten) {
  const std::string item = *model::to_json(rich_item());
  const std::string settings = *model::to_json(rich_settings());
  const std::vector<std::string> items = {
      " " + item,
      item + "\n",
      replaced(item, R"("id":)", R"( "id" :)"),
      replaced(item, R"(,"attempts":4294967295)", ""),
      replaced(item, R"(,"version_of":{"file_uuid":"f","client_uuid":"c","base_version":7,"edit_id":"e"})", ""),
      replaced(item, R"({"id":)", R"({"unknown":[1,2],"id":)"),
      replaced(item, R"(,"task_name":"Job")", R"(,"task_name":"Job","request_item_uuid":null)"),
      replaced(item, R"("spool":"/home/ana/)", R"("spool":"\/home/ana/)"),
      replaced(item, R"("content_type":"application)", R"("content_type":"\u0061pplication)"),
      replaced(item, R"(\u001f)", R"(\u001F)"),
      replaced(item, R"(\n)", R"(\u000a)"),
      replaced(item, R"("retry_at":0)", R"("retry_at":-0)"),
      replaced(item, R"("state":"cancelling")", R"("state":{"cancelling":null})"),
      replaced(item, R"("operation_uuid":"11111111-2222-4333-8444-555555555555","account")", R"("account")"),
  };
  for (const std::string& text : items) {
    EXPECT_FALSE(model::read_written_form<model::QueueItem>(text, nullptr)) << text;
    // Shows that the refusal above is about form alone: the same text is valid input for
    // from_json.
    ASSERT_TRUE(model::from_json<model::QueueItem>(text).ok()) << text;
    expect_judged_like_the_full_reader<model::QueueItem>(text);
  }
  // A set is written sorted and without repeats, so both reordered and doubled names come back as
  // ["a.pdf","b.pdf"], which differs from the input. A null for existing is readable but is not
  // what the writer produces.
  for (const std::string& text : {replaced(settings, R"(["a.pdf","b.pdf"])", R"(["b.pdf","a.pdf"])"),
                                  replaced(settings, R"(["a.pdf","b.pdf"])", R"(["a.pdf","a.pdf","b.pdf"])"),
                                  replaced(settings, R"(,"existing":[])", R"(,"existing":null)")}) {
    EXPECT_FALSE(model::read_written_form<model::Settings>(text, nullptr)) << text;
    ASSERT_TRUE(model::from_json<model::Settings>(text).ok()) << text;
  }
}

// Each single change of a written record's text, whether it still reads or
// not: the exact reader never takes what the full reader would not give
// back unchanged, and never refuses what it would.
TEST(JsonExactTest, EveryOneByteChangeIsJudgedLikeTheFullReader) {
  // The bytes are chosen to disturb the grammar: quotes, brackets, separators, digits, and letters
  // from escapes and literals. The second string adds a control byte, 0x7f, the two halves of é
  // and 0xff, which cannot occur in UTF-8.
  const std::string bytes = std::string(" \"\\0019afn,:}]{[-.eE/u") + std::string("\x01\x7f\xc3\xa9\xff", 5);
  const auto each_change = [&bytes](const std::string& text, const auto& check) {
    // The loop runs one position past the last byte so that insertion at the end is tried too;
    // erasing and replacing are skipped there. Replacing a byte by itself is also skipped, since
    // it changes nothing.
    for (std::size_t at = 0; at <= text.size(); ++at) {
      if (at < text.size()) check(std::string(text).erase(at, 1));
      for (char byte : bytes) {
        check(std::string(text).insert(at, 1, byte));
        if (at < text.size() && text[at] != byte) check(std::string(text).replace(at, 1, 1, byte));
      }
    }
  };
  each_change(*model::to_json(rich_item()),
              [](const std::string& text) { expect_judged_like_the_full_reader<model::QueueItem>(text); });
  each_change(*model::to_json(rich_settings()),
              [](const std::string& text) { expect_judged_like_the_full_reader<model::Settings>(text); });
}

// Both numbers are one above the maximum held by rich_item. They are well-formed JSON, so the
// refusal has to come from the field's width, and both readers must refuse.
TEST(JsonExactTest, NumbersAreTakenOnlyWithinTheirWidth) {
  const std::string item = *model::to_json(rich_item());
  const std::string too_wide = replaced(item, R"("attempts":4294967295)", R"("attempts":4294967296)");
  EXPECT_FALSE(model::read_written_form<model::QueueItem>(too_wide, nullptr));
  EXPECT_FALSE(model::from_json<model::QueueItem>(too_wide).ok());
  const std::string past_u64 =
      replaced(item, R"("file_size":18446744073709551615)", R"("file_size":18446744073709551616)");
  EXPECT_FALSE(model::read_written_form<model::QueueItem>(past_u64, nullptr));
  EXPECT_FALSE(model::from_json<model::QueueItem>(past_u64).ok());
}

}  // namespace
