/*
 * Checks the JSON of destinations, accounts, watched folders, settings and plain setting values,
 * both written and read. Expected output is compared as exact text, so field order and left-out
 * fields count as part of the format. Tables of inputs then pin the reader's messages, with an
 * empty message for a successful read, and separate checks look at the values read. Several
 * written texts are read back and compared with the original, which ties writer and reader
 * together.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/account.h"
#include "model/destination.h"
#include "model/json.h"
#include "model/record_json.h"
#include "model/settings.h"
#include "support/json_cases.h"
#include "model/watched_folder.h"

using model::Account;
using model::Destination;
using model::Settings;
using test_support::json_failure;
using model::WatchedFolder;

namespace {

const char* const client = "5a0c5f0e-0d7e-4c2b-9b8e-1f2a3b4c5d6e";
const char* const folder = "9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a";

// The values are positional and must follow the order of Destination's fields, which is also the
// order of its JSON members and of its array form.
Destination top_level() { return {client, "Acme", std::nullopt, "Files", "root", {}, {}, {}, {}}; }

// Uses EXPECT because ASSERT macros return void and cannot stand in a function that returns a
// value. A failed write is recorded with its error and gives an empty string, so the caller goes
// on without dereferencing a failed result.
std::string written(const auto& record) {
  auto out = model::to_json(record);
  EXPECT_TRUE(out.ok()) << out.error().debug();
  return out.ok() ? *out : std::string();
}

// An unset folder_uuid is written as null, but the four task and request item fields are left out
// when unset.
TEST(DestinationJsonTest, WritesFieldsInOrderLeavingOutUnsetJobFields) {
  EXPECT_EQ(written(top_level()), std::string(R"({"client_uuid":")") + client +
                                      R"(","client_name":"Acme","folder_uuid":null,"folder_name":"Files","destination":"root"})");

  Destination full{"c", "Acme", "f", "Returns", "folder", "t", "Job 2024", "r", "W-2"};
  EXPECT_EQ(written(full),
            R"({"client_uuid":"c","client_name":"Acme","folder_uuid":"f","folder_name":"Returns",)"
            R"("destination":"folder","task_uuid":"t","task_name":"Job 2024","request_item_uuid":"r",)"
            R"("request_item_name":"W-2"})");

  // The job fields are left out one by one, not as a group: a request item uuid without its name
  // is written alone.
  Destination item_only = top_level();
  item_only.request_item_uuid = "r";
  // Five members are written in any case, and request_item_uuid makes six. A null left for another
  // unset field would raise the count.
  EXPECT_EQ(nlohmann::json::parse(written(item_only)).size(), 6u);
  EXPECT_NE(written(item_only).find(R"("destination":"root","request_item_uuid":"r"})"), std::string::npos);

  for (const auto& d : {top_level(), full, item_only}) EXPECT_EQ(*model::from_json<Destination>(written(d)), d);
}

TEST(DestinationJsonTest, ReaderFollowsTheRecordRules) {
  // Holds the other required members without braces or client_uuid, so that a row can supply
  // client_uuid, repeat it or misspell it.
  const std::string base = R"("client_name":"Acme","folder_name":"Files","destination":"root")";
  // Names are matched in exact case, so Client_UUID is skipped as unknown and client_uuid is
  // reported missing. When several fields are missing, the first in field order is named:
  // destination alone gives client_uuid. The array form takes five values, since the four job
  // fields may be left off, and up to nine; four and ten are refused, the tenth even though it is
  // null.
  test_support::expect_json_reads<Destination>({
      {R"({"client_uuid":"c",)" + base + "}", ""},
      {R"({"client_uuid":"c","task_uuid":null,)" + base + "}", ""},
      {R"({"uuid":{"deep":[1,{"x":null}],"n":-1.5},"client_uuid":"c",)" + base + "}", ""},
      {R"({"other":1,"other":2,"client_uuid":"c",)" + base + "}", ""},
      {R"({"client_uuid":"c","client_uuid":"c",)" + base + "}", "duplicate field `client_uuid`"},
      {R"({"folder_uuid":null,"client_uuid":"c","folder_uuid":null,)" + base + "}", "duplicate field `folder_uuid`"},
      {R"({"client_uuid":"c","client_name":"Acme","destination":"root"})", "missing field `folder_name`"},
      {R"({"destination":"root"})", "missing field `client_uuid`"},
      {R"({"Client_UUID":"c",)" + base + "}", "missing field `client_uuid`"},
      {R"({"client_uuid":"c","client_name":null,"folder_name":"F","destination":"root"})",
       "invalid type: null, expected a string"},
      {R"({"client_uuid":"c","folder_uuid":5,)" + base + "}", "invalid type: integer `5`, expected a string"},
      {"null", "invalid type: null, expected struct Destination"},
      {R"("c")", "invalid type: string \"c\", expected struct Destination"},
      {"true", "invalid type: boolean `true`, expected struct Destination"},
      {R"(["c","Acme",null,"Files","root"])", ""},
      {R"(["c","Acme",null,"Files","root",null,null,"r","Item"])", ""},
      {R"(["c","Acme",null,"Files"])", "invalid length 4, expected struct Destination with 9 elements"},
      {R"(["c","Acme",null,"Files","root",null,null,null,null,null])",
       "invalid length 10, expected struct Destination with 9 elements"},
      {"[]", "invalid length 0, expected struct Destination with 9 elements"},
  });

  // An absent folder_uuid and an explicit null task_uuid must read alike, as nullopt.
  auto read = model::from_json<Destination>(R"({"client_uuid":"c",)" + base + R"(,"task_uuid":null})");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->folder_uuid, std::nullopt);
  EXPECT_EQ(read->task_uuid, std::nullopt);
  // Nulls hold the places of the two task fields, so that the last two values land in the request
  // item fields.
  auto positional = model::from_json<Destination>(R"(["c","Acme","f","Files","folder",null,null,"r","Item"])");
  ASSERT_TRUE(positional.ok());
  EXPECT_EQ(*positional, (Destination{"c", "Acme", "f", "Files", "folder", {}, {}, "r", "Item"}));

  EXPECT_FALSE(model::from_json<Destination>(R"({"client_uuid":"c",)" + base + "} x").ok());
}

TEST(DestinationJsonTest, CommandArgumentIsReadByTheSameRules) {
  // Each inner pair with a string first becomes a member, so this builds an object and not an
  // array of arrays. The nullptr values become JSON null.
  nlohmann::json argument = {{"client_uuid", "c"}, {"client_name", "Acme"}, {"folder_uuid", nullptr},
                             {"folder_name", "Files"}, {"destination", "root"}, {"task_name", nullptr}};
  auto read = model::from_json_value<Destination>(argument);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->client_uuid, "c");

  // The literal converts to a JSON string value and is not parsed as text, hence the complaint
  // about a string.
  EXPECT_EQ(json_failure(model::from_json_value<Destination>("root")),
            "invalid type: string \"root\", expected struct Destination");
  // Done only after the successful read, so the missing member is the one difference between the
  // two results.
  argument.erase("client_uuid");
  EXPECT_EQ(json_failure(model::from_json_value<Destination>(argument)), "missing field `client_uuid`");
}

// Of the fields tried here, origin may be absent and then reads as empty, while user_uuid may not.
// In the array form origin comes first and cannot be left off, so four values are refused.
TEST(AccountJsonTest, WritesAndReads) {
  Account account{"https://acme.corvanta.com", "u-1", "tenant-7", "Ann Lee", "Acme CPA"};
  const std::string text =
      R"({"origin":"https://acme.corvanta.com","user_uuid":"u-1","tenant_id":"tenant-7","name":"Ann Lee",)"
      R"("workspace_name":"Acme CPA"})";
  EXPECT_EQ(written(account), text);
  EXPECT_EQ(*model::from_json<Account>(text), account);

  test_support::expect_json_reads<Account>({
      {R"({"user_uuid":"u","tenant_id":"t","name":"n","workspace_name":"w"})", ""},
      {R"({"user_uuid":"u","tenant_id":7,"name":"n","workspace_name":"w"})",
       "invalid type: integer `7`, expected a string"},
      {R"({"origin":"o","tenant_id":"t","name":"n"})", "missing field `user_uuid`"},
      {R"(["o","u","t","n","w"])", ""},
      {R"(["o","u","t","n"])", "invalid length 4, expected struct Account with 5 elements"},
      {"[1]", "invalid length 1, expected struct Account with 5 elements"},
  });
  EXPECT_EQ(model::from_json<Account>(R"({"user_uuid":"u","tenant_id":"t","name":"n","workspace_name":"w"})")->origin,
            "");
}

// Signed out is stored as null, not as an absent value or an empty account.
TEST(AccountJsonTest, ActiveAccountSettingHoldsNullWhenSignedOut) {
  EXPECT_EQ(written(std::optional<Account>()), "null");
  auto none = model::from_json<std::optional<Account>>(" null ");
  // Two layers are checked: the read itself succeeded, and the optional it produced is empty.
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  auto some = model::from_json<std::optional<Account>>(written(Account{"o", "u", "t", "n", "w"}));
  ASSERT_TRUE(some.ok());
  EXPECT_EQ(some->value().user_uuid, "u");
  // Anything but null goes to the account reader, so an empty array is an account of the wrong
  // length and does not mean signed out.
  EXPECT_EQ(json_failure(model::from_json<std::optional<Account>>("[]")),
            "invalid length 0, expected struct Account with 5 elements");
  // Outside the optional setting, null is no account.
  EXPECT_EQ(json_failure(model::from_json<Account>("null")), "invalid type: null, expected struct Account");
}

// No conversion takes place between types: 0 is not false, and null is not an empty path. Paths
// and strings are both JSON strings but differ in the message they give.
TEST(PlainSettingJsonTest, ReadsAndWritesPlainValues) {
  EXPECT_EQ(written(std::string("dev\"ice")), R"("dev\"ice")");
  EXPECT_EQ(written(std::filesystem::path("/home/ann/Documents")), R"("/home/ann/Documents")");
  EXPECT_EQ(written(true), "true");
  EXPECT_EQ(*model::from_json<std::filesystem::path>(R"("/tmp/x")"), std::filesystem::path("/tmp/x"));
  EXPECT_EQ(*model::from_json<bool>("false"), false);
  EXPECT_EQ(json_failure(model::from_json<bool>("0")), "invalid type: integer `0`, expected a boolean");
  EXPECT_EQ(json_failure(model::from_json<std::filesystem::path>("null")), "invalid type: null, expected path string");
  EXPECT_EQ(json_failure(model::from_json<std::string>("[]")), "invalid type: sequence, expected a string");
  EXPECT_EQ(json_failure(model::to_json(std::filesystem::path("/tmp/\xff"))), "path contains invalid UTF-8 characters");
}

// Three cases stay apart in the text: no set leaves the member out, an empty set is written as [],
// and a filled one lists its names.
TEST(WatchedFolderJsonTest, WritesExistingOnlyWhenPresentAndSorted) {
  WatchedFolder without{"/home/ann/Print", 1700000000, std::nullopt};
  EXPECT_EQ(written(without), R"({"path":"/home/ann/Print","since":1700000000})");
  WatchedFolder empty{"/p", 1, std::set<std::string>{}};
  EXPECT_EQ(written(empty), R"({"path":"/p","since":1,"existing":[]})");
  // The set orders names by byte value, so B (42) comes before a (61) and the accented capital (C3
  // 81) comes last. The second a.pdf is dropped by the set.
  WatchedFolder names{"/p", 1, std::set<std::string>{"\xc3\x81.pdf", "a.pdf", "B.pdf", "a.pdf"}};
  // An ordinary literal is needed here because hex escapes are not processed inside a raw string.
  EXPECT_EQ(written(names), "{\"path\":\"/p\",\"since\":1,\"existing\":[\"B.pdf\",\"a.pdf\",\"\xc3\x81.pdf\"]}");

  // The array form may stop after two values because existing comes last and is optional. A wrong
  // element inside existing fails the whole record.
  test_support::expect_json_reads<WatchedFolder>({
      {R"({"path":"/p","since":1})", ""},
      {R"({"path":"/p","since":1,"existing":null})", ""},
      {R"({"path":"/p","since":1,"existing":["b","a","b"]})", ""},
      {R"({"path":"/p"})", "missing field `since`"},
      {R"({"path":"/p","since":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"path":"/p","since":1,"since":1})", "duplicate field `since`"},
      {R"({"path":null,"since":1})", "invalid type: null, expected path string"},
      {R"({"path":"/p","since":1,"existing":[1]})", "invalid type: integer `1`, expected a string"},
      {R"(["/p",1])", ""},
      {R"(["/p"])", "invalid length 1, expected struct WatchedFolder with 3 elements"},
      {R"(["/p",1,[],1])", "invalid length 4, expected struct WatchedFolder with 3 elements"},
      {"7", "invalid type: integer `7`, expected struct WatchedFolder"},
  });
  // A null must read as no set at all, not as an empty one, or the next write would add an empty
  // list.
  EXPECT_EQ(model::from_json<WatchedFolder>(R"({"path":"/p","since":1,"existing":null})")->existing, std::nullopt);
  EXPECT_EQ(model::from_json<WatchedFolder>(R"({"path":"/p","since":1,"existing":["b","a","b"]})")->existing,
            (std::set<std::string>{"a", "b"}));
}

// Unlike the optional members of the nested records, the three settings fields are written even at
// their defaults, with empty lists as [].
TEST(SettingsJsonTest, WritesAllThreeFields) {
  Settings settings{true, {top_level()}, {{"/a", 5, std::set<std::string>{"x.pdf"}}, {"/b", 6, std::nullopt}}};
  EXPECT_EQ(written(settings), std::string(R"({"autostart":true,"recent_clients":[{"client_uuid":")") + client +
                                   R"(","client_name":"Acme","folder_uuid":null,"folder_name":"Files",)"
                                   R"("destination":"root"}],"watched_folders":[{"path":"/a","since":5,)"
                                   R"("existing":["x.pdf"]},{"path":"/b","since":6}]})");
  EXPECT_EQ(written(Settings{}), R"({"autostart":false,"recent_clients":[],"watched_folders":[]})");
  EXPECT_EQ(*model::from_json<Settings>(written(settings)), settings);
}

// Only watched_folders may be absent, and even then null is refused. A fault in a nested record
// comes out as that record's own message, with nothing to say which entry it was in: the second
// folder lacking since gives just the missing field.
TEST(SettingsJsonTest, ReaderFollowsTheRecordRules) {
  test_support::expect_json_reads<Settings>({
      {R"({"autostart":false,"recent_clients":[]})", ""},
      {R"({"recent_clients":[]})", "missing field `autostart`"},
      {R"({"autostart":false})", "missing field `recent_clients`"},
      {R"({"autostart":false,"recent_clients":[],"watched_folders":null})",
       "invalid type: null, expected a sequence"},
      {R"({"autostart":false,"recent_clients":[{"client_uuid":"c"}]})", "missing field `client_name`"},
      {R"({"autostart":false,"recent_clients":[],"watched_folders":[{"path":"/a","since":1},{"path":"/b"}]})",
       "missing field `since`"},
      {R"({"autostart":"yes","recent_clients":[]})", "invalid type: string \"yes\", expected a boolean"},
      {R"([true,[]])", ""},
      {R"([true])", "invalid length 1, expected struct Settings with 3 elements"},
      {"{}", "missing field `autostart`"},
  });
  // An absent list reads as empty, so settings text without watched_folders stays readable.
  EXPECT_TRUE(model::from_json<Settings>(R"({"autostart":false,"recent_clients":[]})")->watched_folders.empty());
}

TEST(SettingsJsonTest, AFolderPathThatIsNotUtf8FailsTheWrite) {
  Settings settings;
  // E9 opens a three-byte character, but the letter t cannot continue it. One such path fails the
  // write of the whole settings record.
  settings.watched_folders.push_back({std::filesystem::path("/home/ann/\xe9t\xe9"), 1, std::nullopt});
  auto out = model::to_json(settings);
  ASSERT_FALSE(out.ok());
  // The error carries two texts: this general one, and the detailed cause that json_failure
  // returns.
  EXPECT_EQ(out.error().text(), "Saved data is invalid");
  EXPECT_EQ(json_failure(out), "path contains invalid UTF-8 characters");
}

}  // namespace
