/*
 * Checks how the workspace's JSON answers about an upload are read into worker::Envelope and its
 * nested records, and how the address of a part is picked from them. The tests fix which members
 * may be absent or null, the form with arrays in place of objects, and the wording of the causes.
 * The last one goes through network::request against a fake workspace, to see what an unreadable
 * answer becomes there.
 */
#include "app/worker/upload_records.h"

#include <gtest/gtest.h>

#include "app/network/request.h"
#include "model/json.h"
#include "support/fake_workspace.h"

namespace {

using worker::Envelope;

model::Result<Envelope> read(const std::string& text) { return model::from_json<Envelope>(text); }

// The comma goes in only when members follow, so session("") stays valid JSON. The members come
// after uuid and status, which lets a row repeat uuid to make a duplicate.
std::string session(const std::string& members) {
  return R"({"data":{"uuid":"u1","status":"pending")" + (members.empty() ? "" : "," + members) + "}}";
}

// The unknown members extra and meta are skipped, and a null url reads as no url.
TEST(UploadRecordsTest, ReadsAFullEnvelope) {
  auto envelope = read(R"({"data":{
      "uuid":"u1","status":"completed","extra":{"deep":[1,2]},
      "transport":{"url":null,"parts":{"1":"https://a/1","2":"https://a/2"}},
      "file":{"web_url":"https://w/f/1","version":3},
      "request_item":{"name":"W-2","request":"2024 documents","attached":true}},
      "meta":null})");
  ASSERT_TRUE(envelope.ok()) << envelope.error().causes().front();
  const auto& s = envelope->data;
  EXPECT_EQ(s.uuid, "u1");
  EXPECT_EQ(s.status, "completed");
  EXPECT_FALSE(s.transport.url);
  EXPECT_EQ(s.transport.parts.size(), 2u);
  EXPECT_EQ(s.file, (worker::RemoteFile{"https://w/f/1", 3}));
  EXPECT_EQ(s.request_item, (worker::RequestItemOutcome{"W-2", "2024 documents", true}));
}

TEST(UploadRecordsTest, AbsentAndNullMembersReadByTheirOwnRules) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Absent and null are not the same: transport, its parts and attached may be left out but must
  // not be null, while url, file, request_item and version may be null. The version is an unsigned
  // 32-bit number, so 4294967295 still reads and one more does not. A repeated uuid or text after
  // the closing brace fails, but white space around the envelope does not.
  const Case cases[] = {
      {session(""), true},
      {session(R"("transport":null)"), false},
      {session(R"("transport":{})"), true},
      {session(R"("transport":{"parts":null})"), false},
      {session(R"("transport":{"url":null})"), true},
      {session(R"("file":null,"request_item":null)"), true},
      {session(R"("file":{})"), false},
      {session(R"("file":{"web_url":"w","version":null})"), true},
      {session(R"("file":{"web_url":"w","version":4294967295})"), true},
      {session(R"("file":{"web_url":"w","version":4294967296})"), false},
      {session(R"("file":{"web_url":"w","version":-1})"), false},
      {session(R"("file":{"web_url":"w","version":1.5})"), false},
      {session(R"("file":{"web_url":"w","version":"3"})"), false},
      {session(R"("request_item":{"name":"n"})"), true},
      {session(R"("request_item":{"name":"n","attached":null})"), false},
      {session(R"("request_item":{"attached":false})"), true},
      {session(R"("uuid":"u2")"), false},
      {R"({"data":{"status":"pending"}})", false},
      {R"({"data":{"uuid":"u1"}})", false},
      {R"({"data":null})", false},
      {R"({})", false},
      {"", false},
      {session("") + " x", false},
      {" \n" + session("") + "\t", true},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text).ok(), c.ok) << c.text;

  // A left-out attached reads as false, so silence is not taken for an attachment.
  auto unsaid = read(session(R"("request_item":{"name":"n"})"));
  EXPECT_EQ(unsaid->data.request_item, (worker::RequestItemOutcome{"n", std::nullopt, false}));

  auto bare = read(session(""));
  EXPECT_EQ(bare->data.transport, worker::Transport{});
  EXPECT_FALSE(bare->data.file);
  EXPECT_FALSE(bare->data.request_item);
}

TEST(UploadRecordsTest, AcceptsTheArrayFormWithItsShortestLengths) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Members stand by position: uuid, status, transport, file, request_item. The session may end
  // before request_item and the transport before its parts, but a file needs both of its places
  // and a request_item all three. Extra elements fail, as the 7 and the 1 do.
  const Case cases[] = {
      {R"([["u1","pending",[null],null]])", true},
      {R"([["u1","pending",[null,{"1":"a"}],null,[null,null,true]]])", true},
      {R"([["u1","pending",[null],null,null,7]])", false},
      {R"([["u1","pending",[]],null])", false},
      {R"([["u1","pending",[null],["w"]]])", false},
      {R"([["u1","pending",[null],["w",2]]])", true},
      {R"([["u1","pending",[null],null,[null,true]]])", false},
      {R"([])", false},
      {R"([["u1","pending",[null],null],1])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text).ok(), c.ok) << c.text;
  auto shortest = read(R"([["u1","pending",[null],null]])");
  EXPECT_FALSE(shortest->data.request_item);
}

TEST(UploadRecordsTest, ErrorsNameTheFailingRecord) {
  auto twice = read(R"({"data":{"uuid":"u1","uuid":"u2","status":"pending"}})");
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().causes().front(), "duplicate field `uuid`");
  auto missing = read(R"({"data":{"status":"pending","file":null}})");
  EXPECT_EQ(missing.error().causes().front(), "missing field `uuid`");
  // The message counts all 5 members of a session, although four are enough to read one.
  auto short_array = read(R"([["u1","pending"]])");
  EXPECT_NE(short_array.error().causes().front().find("struct Session with 5 elements"), std::string::npos);
  auto wrong_type = read(R"({"data":{"uuid":"u1","status":"pending","transport":null}})");
  EXPECT_NE(wrong_type.error().causes().front().find("struct Transport"), std::string::npos);
}

// The index counts from zero and the keys from one, so index 9 finds "10". A key has to be the
// plain decimal text of the number: "03", "+4" and " 5" are not found for the indexes 2, 3 and 4.
TEST(UploadRecordsTest, FindsPartAddressesByExactDecimalKeys) {
  worker::Transport parts{std::nullopt, {{"1", "p1"}, {"2", "p2"}, {"03", "p3"}, {"+4", "p4"}, {" 5", "p5"}, {"10", "p10"}}};
  EXPECT_EQ(parts.part_address(0), "p1");
  EXPECT_EQ(parts.part_address(1), "p2");
  EXPECT_EQ(parts.part_address(2), std::nullopt);
  EXPECT_EQ(parts.part_address(3), std::nullopt);
  EXPECT_EQ(parts.part_address(4), std::nullopt);
  EXPECT_EQ(parts.part_address(9), "p10");
  // A single url wins over the part list, even at index 99, for which there is no part.
  worker::Transport whole{"single", parts.parts};
  EXPECT_EQ(whole.part_address(0), "single");
  EXPECT_EQ(whole.part_address(99), "single");
}

TEST(UploadRecordsTest, AnUnreadableEnvelopeIsANetworkErrorWithoutItsContent) {
  test_support::FakeWorkspace fake;
  model::Account account;
  account.origin = fake.origin();
  account.user_uuid = "u";
  account.tenant_id = "t";
  ASSERT_TRUE(fake.keychain().write({"com.corvanta.desktop", account.id()}, "tok").ok());

  fake.on("GET", "/api/v1/uploads/u1", test_support::Reply{.body = session(R"("file":{"web_url":"w"})")});
  auto good = network::request<Envelope>(account, network::Method::Get, "/uploads/u1");
  ASSERT_TRUE(good.ok()) << good.error().debug();
  EXPECT_EQ(good->data.file->web_url, "w");

  // This answer replaces the first one on the same path. Its status is a list where a text
  // belongs, so reading fails right at the value that must not turn up in a cause.
  fake.on("GET", "/api/v1/uploads/u1",
          test_support::Reply{.body = R"({"data":{"uuid":"u1","status":["secret-value"]}})"});
  auto bad = network::request<Envelope>(account, network::Method::Get, "/uploads/u1");
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().is(model::Error::Kind::Network));
  for (const auto& cause : bad.error().causes()) EXPECT_EQ(cause.find("secret-value"), std::string::npos);
}

}  // namespace
