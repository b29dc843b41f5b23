/*
 * Pins the JSON form of a queue item in both directions: the exact text the writer gives, and
 * which texts the reader takes or refuses, with the message for each refusal. Nearly every case
 * starts from one captured record, held once as a C++ value and once as text, and alters a single
 * member of it, so that a failure points to one rule. Table rows pair an input with its expected
 * message, where an empty message means the read succeeds. Later tests look at the values that
 * come out.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/json.h"
#include "model/queue_item.h"
#include "support/json_cases.h"

using model::QueueItem;
using model::QueueState;
using test_support::json_failure;

namespace {

// Must stay equal to captured_text, since the tests compare the two both ways. Members not set
// here keep their defaults, which the text shows as state queued, zero attempts and retry_at,
// empty lists and nulls.
QueueItem captured() {
  QueueItem item;
  item.id = "0b9e7c1a-2f3d-4e5a-8b6c-7d8e9f0a1b2c";
  item.account = "acct";
  item.source = "/home/ann/Return.pdf";
  item.spool = "/data/spool/acct/0b9e7c1a-2f3d-4e5a-8b6c-7d8e9f0a1b2c";
  item.file_name = "Return.pdf";
  item.file_size = 5242880;
  item.content_type = "application/pdf";
  item.checksum = "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
  // The trailing empty braces are the task and request item fields. Left unset they are absent
  // from the text, while the unset folder_uuid is written as null.
  item.destination = model::Destination{"c", "Acme", std::nullopt, "Files", "root", {}, {}, {}, {}};
  return item;
}

// Compared byte for byte with the writer's output, so member order and the lack of spaces matter.
// The positional test also takes its 19 values from here in this order.
const std::string captured_text =
    R"({"id":"0b9e7c1a-2f3d-4e5a-8b6c-7d8e9f0a1b2c","operation_uuid":null,"account":"acct",)"
    R"("source":"/home/ann/Return.pdf","spool":"/data/spool/acct/0b9e7c1a-2f3d-4e5a-8b6c-7d8e9f0a1b2c",)"
    R"("file_name":"Return.pdf","file_size":5242880,"content_type":"application/pdf",)"
    R"("checksum":"ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=","part_checksums":[],)"
    R"("destination":{"client_uuid":"c","client_name":"Acme","folder_uuid":null,"folder_name":"Files",)"
    R"("destination":"root"},"state":"queued","session":null,"parts":[],"web_url":null,"error":null,)"
    R"("attempts":0,"retry_at":0,"version_of":null})";

// The captured item's text with the member `name` replaced by
// `replacement` (members without braces), or removed when that is empty.
std::string with(const std::string& name, const std::string& replacement) {
  // The ordered tree keeps members as they stand in the text; a plain nlohmann::json object would
  // sort them by name.
  auto json = nlohmann::ordered_json::parse(captured_text);
  std::string text;
  for (auto it = json.begin(); it != json.end(); ++it) {
    // The replacement is pasted as raw text and not parsed, so a row can repeat a member, add
    // unknown ones or keep a spelling such as 5e3 or -0 that a parsed tree would lose.
    std::string member = it.key() != name ? nlohmann::json(it.key()).dump() + ":" + it.value().dump() : replacement;
    // Skipping before the comma is added leaves no stray comma, even when the first member, id, is
    // the one removed.
    if (member.empty()) continue;
    text += (text.empty() ? "" : ",") + member;
  }
  return "{" + text + "}";
}

TEST(QueueItemJsonTest, WritesANewItemWithEveryField) {
  auto out = model::to_json(captured());
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, captured_text);
  EXPECT_EQ(*model::from_json<QueueItem>(*out), captured());
}

// Fills the members that captured() leaves empty and drops the destination, so the null and
// non-null forms are covered between the two tests.
TEST(QueueItemJsonTest, WritesPartsAndVersionTargetInFieldOrder) {
  QueueItem item = captured();
  item.destination.reset();
  // 4294967295 is the largest u32, so base_version is written at the top of its range.
  item.version_of = model::VersionTarget{"file-1", "c", 4294967295u, "edit-1"};
  item.file_size = 5242881;
  item.part_checksums = {"p1", "p2"};
  // The first tag contains quote characters of its own, which must come out escaped and survive
  // the round trip. The second shows that an empty tag is still written.
  item.parts = {{1, "\"etag-1\""}, {2, ""}};
  item.state = QueueState::Uploading;
  item.operation_uuid = "op";
  item.session = "s";
  item.error = "Saved data is invalid";
  item.attempts = 2;
  item.retry_at = 1700000004;
  auto out = model::to_json(item);
  ASSERT_TRUE(out.ok());
  // Only the tail of the text is searched, from part_checksums to the closing braces. The changed
  // operation_uuid and file_size stand before it and are covered by the round trip below.
  EXPECT_NE(out->find(R"("part_checksums":["p1","p2"],"destination":null,"state":"uploading","session":"s",)"
                      R"("parts":[{"PartNumber":1,"ETag":"\"etag-1\""},{"PartNumber":2,"ETag":""}],)"
                      R"("web_url":null,"error":"Saved data is invalid","attempts":2,"retry_at":1700000004,)"
                      R"("version_of":{"file_uuid":"file-1","client_uuid":"c","base_version":4294967295,)"
                      R"("edit_id":"edit-1"}})"),
            std::string::npos)
      << *out;
  EXPECT_EQ(*model::from_json<QueueItem>(*out), item);
}

// The stored record writes PartNumber before ETag, while this body has them the other way round,
// so the two texts are not interchangeable. No parts give an empty array, not null.
TEST(QueueItemJsonTest, CompletionBodyListsETagFirst) {
  std::vector<model::UploadPart> parts = {{1, "a"}, {2, "b"}};
  EXPECT_EQ(model::free_form(parts).dump(), R"([{"ETag":"a","PartNumber":1},{"ETag":"b","PartNumber":2}])");
  EXPECT_EQ(model::free_form({}).dump(), "[]");
}

// Optional members such as operation_uuid may be absent, and so may attempts and retry_at, but an
// explicit null for attempts is refused. The two lists, state and id must be present. A known
// member given twice is an error even when both values are null, while an unknown one may hold
// nested data and repeat.
TEST(QueueItemJsonTest, ReaderFollowsTheRecordRules) {
  // Numbers are judged by spelling as well as size: 5e3 is floating point though whole,
  // 18446744073709551615 fits u64 and one more is reported as floating point, and 4294967296 is
  // one past u32. A state is a bare name in exact case, or an object with one name holding null;
  // two names or none are refused as a map. Parts and the version target may also be arrays by
  // position, and one that is too short is refused with its length.
  test_support::expect_json_reads<QueueItem>({
      {with("attempts", ""), ""},
      {with("retry_at", ""), ""},
      {with("attempts", R"("attempts":null)"), "invalid type: null, expected u32"},
      {with("operation_uuid", ""), ""},
      {with("destination", ""), ""},
      {with("version_of", ""), ""},
      {with("parts", ""), "missing field `parts`"},
      {with("part_checksums", ""), "missing field `part_checksums`"},
      {with("state", ""), "missing field `state`"},
      {with("id", ""), "missing field `id`"},
      {with("spool", R"("spool":null)"), "invalid type: null, expected path string"},
      {with("parts", R"("parts":null)"), "invalid type: null, expected a sequence"},
      {with("state", R"("state":"queued","state":"queued")"), "duplicate field `state`"},
      {with("id", R"("id":"a","id":"a")"), "duplicate field `id`"},
      {with("error", R"("error":null,"error":null)"), "duplicate field `error`"},
      {with("web_url", R"("web_url":null,"extra":{"a":[1,2,{"b":null}]},"extra":"again")"), ""},
      {with("state", R"("state":"Queued")"),
       "unknown variant `Queued`, expected one of `queued`, `uploading`, `failed`, `completed`, `cancelling`, "
       "`cancelled`"},
      {with("state", R"("state":"paused")"),
       "unknown variant `paused`, expected one of `queued`, `uploading`, `failed`, `completed`, `cancelling`, "
       "`cancelled`"},
      {with("state", R"("state":{"failed":null})"), ""},
      {with("state", R"("state":{"failed":1})"), "invalid type: integer `1`, expected unit variant"},
      {with("state", R"("state":{"Failed":null})"),
       "unknown variant `Failed`, expected one of `queued`, `uploading`, `failed`, `completed`, `cancelling`, "
       "`cancelled`"},
      {with("state", R"("state":{"failed":null,"queued":null})"), "invalid type: map, expected enum QueueState"},
      {with("state", R"("state":{})"), "invalid type: map, expected enum QueueState"},
      {with("state", R"("state":null)"), "invalid type: null, expected enum QueueState"},
      {with("state", R"("state":2)"), "invalid type: integer `2`, expected enum QueueState"},
      {with("file_size", R"("file_size":-1)"), "invalid value: integer `-1`, expected u64"},
      {with("file_size", R"("file_size":1.5)"), "invalid type: floating point `1.5`, expected u64"},
      {with("file_size", R"("file_size":5e3)"), "invalid type: floating point `5e3`, expected u64"},
      {with("file_size", R"("file_size":18446744073709551616)"),
       "invalid type: floating point `18446744073709551616`, expected u64"},
      {with("file_size", R"("file_size":18446744073709551615)"), ""},
      {with("file_size", R"("file_size":"5")"), "invalid type: string \"5\", expected u64"},
      {with("attempts", R"("attempts":4294967296)"), "invalid value: integer `4294967296`, expected u32"},
      {with("attempts", R"("attempts":4294967295)"), ""},
      {with("attempts", R"("attempts":-0)"), ""},
      {with("parts", R"("parts":[{"PartNumber":2,"ETag":"b"},{"ETag":"a","PartNumber":1}])"), ""},
      {with("parts", R"("parts":[{"PartNumber":1}])"), "missing field `ETag`"},
      {with("parts", R"("parts":[{"PartNumber":1,"ETag":"a","PartNumber":1}])"), "duplicate field `PartNumber`"},
      {with("parts", R"("parts":[[1,"a"],[2,"b"]])"), ""},
      {with("parts", R"("parts":[{"PartNumber":1,"ETag":"a"},[2]])"),
       "invalid length 1, expected struct UploadPart with 2 elements"},
      {with("parts", R"("parts":[{"PartNumber":-1,"ETag":"a"}])"), "invalid value: integer `-1`, expected u64"},
      {with("version_of", R"("version_of":{"file_uuid":"f","client_uuid":"c","base_version":1})"),
       "missing field `edit_id`"},
      {with("version_of", R"("version_of":{"file_uuid":"f","client_uuid":"c","base_version":4294967296,"edit_id":"e"})"),
       "invalid value: integer `4294967296`, expected u32"},
      {with("version_of", R"("version_of":["f","c",1,"e"])"), ""},
      {with("version_of", R"("version_of":["f","c",1])"),
       "invalid length 3, expected struct VersionTarget with 4 elements"},
      {with("version_of", R"("version_of":"f")"), "invalid type: string \"f\", expected struct VersionTarget"},
      {with("destination", R"("destination":{"client_uuid":"c"})"), "missing field `client_name`"},
      {captured_text + " \n", ""},
  });

  // White space after the record is accepted by the last row above, but a second value is not.
  // Only a fragment of the message is compared.
  std::string trailing = json_failure(model::from_json<QueueItem>(captured_text + " {}"));
  EXPECT_NE(trailing.find("expected end of input"), std::string::npos) << trailing;
}

// The table gives no expected values, so this checks what lands in the item: an absent retry_at
// becomes 0 and an absent destination becomes nullopt.
TEST(QueueItemJsonTest, ReadValuesAreTheOnesWritten) {
  auto missing = model::from_json<QueueItem>(with("retry_at", ""));
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->retry_at, 0u);
  auto failed = model::from_json<QueueItem>(with("state", R"("state":{"failed":null})"));
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(failed->state, QueueState::Failed);
  // One list may mix the array and object forms. Parts keep the order of the text, so number 2
  // stays ahead of number 1.
  auto unsorted = model::from_json<QueueItem>(with("parts", R"("parts":[[2,"b"],{"PartNumber":1,"ETag":"a"}])"));
  ASSERT_TRUE(unsorted.ok());
  EXPECT_EQ(unsorted->parts, (std::vector<model::UploadPart>{{2, "b"}, {1, "a"}}));
  auto no_destination = model::from_json<QueueItem>(with("destination", ""));
  ASSERT_TRUE(no_destination.ok());
  EXPECT_EQ(no_destination->destination, std::nullopt);
}

// Unknown members are skipped on reading and not carried along, so reading a record and writing it
// again loses them. Here the result is exactly captured_text, without legacy.
TEST(QueueItemJsonTest, AMemberTheRecordLacksIsDroppedByTheNextWrite) {
  auto read = model::from_json<QueueItem>(with("web_url", R"("web_url":null,"legacy":[1,{"x":true}])"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*model::to_json(*read), captured_text);
}

// The last three values, attempts, retry_at and version_of, may be left off, which gives 19 - 3 =
// 16 as the shortest array. The loop runs past both ends of the range.
TEST(QueueItemJsonTest, AcceptsThePositionalFormFrom16To19Values) {
  auto values = nlohmann::ordered_json::parse(captured_text);
  nlohmann::json array = nlohmann::json::array();
  for (const auto& [key, value] : values.items()) array.push_back(nlohmann::json::parse(value.dump()));
  for (std::size_t length = 14; length <= 20; ++length) {
    nlohmann::json prefix = nlohmann::json::array();
    // Length 20 has no captured value for its last place and gets null. It is still refused, so
    // the count matters and not just the content.
    for (std::size_t i = 0; i < length; ++i) prefix.push_back(i < array.size() ? array[i] : nlohmann::json(nullptr));
    auto read = model::from_json<QueueItem>(prefix.dump());
    if (length >= 16 && length <= 19) {
      ASSERT_TRUE(read.ok()) << length;
      // All four accepted lengths compare equal because captured() holds the defaults in the last
      // three members.
      EXPECT_EQ(*read, captured());
    } else {
      EXPECT_EQ(json_failure(read),
                "invalid length " + std::to_string(length) + ", expected struct QueueItem with 19 elements");
    }
  }
}

TEST(QueueItemJsonTest, APathThatIsNotUtf8FailsTheWrite) {
  QueueItem item = captured();
  // The bytes FF and FE cannot occur in UTF-8. The write must fail instead of storing a changed
  // path that no longer names the file.
  item.source = std::filesystem::path("/home/ann/\xff\xfe.pdf");
  EXPECT_EQ(json_failure(model::to_json(item)), "path contains invalid UTF-8 characters");
}

TEST(QueueItemJsonTest, CommandArgumentsAndParsedTreesReadTheSame) {
  auto tree = nlohmann::json::parse(captured_text);
  tree["attempts"] = 3;  // a signed number in nlohmann's tree
  auto read = model::from_json_value<QueueItem>(tree);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->attempts, 3u);
  tree["attempts"] = -3;
  EXPECT_EQ(json_failure(model::from_json_value<QueueItem>(tree)), "invalid value: integer `-3`, expected u32");
  // A tree has no source text, so the value's type decides: 3.0 is refused for u32 although it is
  // whole.
  tree["attempts"] = 3.0;
  EXPECT_EQ(json_failure(model::from_json_value<QueueItem>(tree)), "invalid type: floating point `3.0`, expected u32");
}

}  // namespace
