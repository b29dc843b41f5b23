/*
 * Tests the commands that list clients, jobs, folders and files and that create and rename
 * folders, against a fake server that records requests and plays back set replies. A test
 * registers a reply for a method and path, calls the command, then compares the request sent, the
 * answer or error text returned, and the lines in the failure log. The tests cover identifiers
 * checked before anything is sent, the encoding of queries and bodies, and the limit on rows in an
 * answer. Failures reach the log for some commands and not for others, which several tests rely
 * on.
 */
#include "app/commands/browse.h"

#include <gtest/gtest.h>

#include "app/network/client.h"
#include "fixture.h"
#include "url/percent_encoding.h"

// Named, not anonymous: the folder's test files are compiled together.
namespace browse_test {

using commands_test::client_uuid;
using commands_test::folder_uuid;
using commands_test::unavailable;
using test_support::Reply;

// Expects text that opens with a brace to close with one too, since the last character is dropped
// unseen. A braced identifier of 38 characters keeps its inner 36 between %7B and %7D; other text
// is returned unchanged.
std::string escaped_braces(std::string text) {
  if (text.starts_with('{')) text = "%7B" + text.substr(1, text.size() - 2) + "%7D";
  return text;
}

class BrowseTest : public commands_test::CommandsTest {
 protected:
  // The query of the latest request the fake received.
  std::optional<std::string> last_query() {
    // Gives no value both when nothing was received and when the latest request had no query.
    auto requests = fake_.requests();
    return requests.empty() ? std::nullopt : requests.back().query;
  }
};

TEST_F(BrowseTest, ClientSearchIsCutToTwoHundredCodePointsAndFormEncoded) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // one code point, four bytes
  std::string two_hundred_e_acute;
  // 200 characters but 400 bytes, so a limit counted in bytes would cut this text in half.
  for (int i = 0; i < 200; ++i) two_hundred_e_acute += "\xC3\xA9";
  std::string e_acute_encoded;
  for (int i = 0; i < 200; ++i) e_acute_encoded += "%C3%A9";
  struct Case {
    const char* what;
    std::string query;
    std::uint32_t page;
    std::string sent;
  };
  // Page 0 is sent as 1 and other pages go out unchanged, up to the 32-bit maximum. Blanks become
  // +, a real plus becomes %2B and ~ becomes %7E. The cut counts code points: 199 letters and an
  // emoji make exactly 200, so the emoji is sent whole and the z is dropped, while after 200
  // letters the emoji is the one to go.
  const Case cases[] = {
      {"empty, page 0", "", 0, "q=&page=1"},
      {"page 1", "a", 1, "q=a&page=1"},
      {"page 7", "a", 7, "q=a&page=7"},
      {"largest page", "a", 4'294'967'295u, "q=a&page=4294967295"},
      {"blank and ampersand", "Ann & Co", 0, "q=Ann+%26+Co&page=1"},
      {"plus", "1+1", 0, "q=1%2B1&page=1"},
      {"kept punctuation", " *-._~", 0, "q=+*-._%7E&page=1"},
      {"non-ASCII", "M\xC3\xBCller", 0, "q=M%C3%BCller&page=1"},
      {"200 two-byte characters sent whole", two_hundred_e_acute, 0, "q=" + e_acute_encoded + "&page=1"},
      {"201 characters", std::string(201, 'a'), 0, "q=" + std::string(200, 'a') + "&page=1"},
      {"250 characters", std::string(250, 'b'), 0, "q=" + std::string(200, 'b') + "&page=1"},
      {"emoji ending at the cut", std::string(199, 'a') + emoji + "z", 0,
       "q=" + std::string(199, 'a') + "%F0%9F%98%80&page=1"},
      {"emoji just past the cut", std::string(200, 'a') + emoji, 0, "q=" + std::string(200, 'a') + "&page=1"},
  };
  fake_.on("GET", "/api/v1/clients/browse", Reply{.body = R"({"data":[]})"});
  for (const auto& c : cases) {
    auto answer = commands::browse_clients(host_, c.query, c.page);
    ASSERT_TRUE(answer.ok()) << c.what << ": " << answer.error().debug();
    EXPECT_EQ(last_query(), c.sent) << c.what;
  }
  // One request per case: an overlong search is shortened and sent once, not refused or split.
  EXPECT_EQ(fake_.requests().size(), std::size(cases));
}

TEST_F(BrowseTest, IdentifiersInEveryUuidFormAreSentAsWritten) {
  // Four spellings of one identifier: bare digits, hyphenated, braced and with the urn prefix.
  // None may be normalized, so letter case and punctuation must arrive as given.
  const std::string forms[] = {
      "0F8FAD5BD9CB469FA16570867728950E",
      "0f8fad5b-d9cb-469f-a165-70867728950e",
      "{0F8FAD5B-D9CB-469F-A165-70867728950E}",
      "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e",
  };
  for (const auto& id : forms) {
    // A path carries braces percent-encoded, as every URL writer does.
    const std::string in_path = escaped_braces(id);
    fake_.on("GET", "/api/v1/clients/" + in_path + "/jobs", Reply{.body = "[]"});
    fake_.on("GET", "/api/v1/clients/" + in_path + "/folders", Reply{.body = "[]"});
    fake_.on("GET", "/api/v1/clients/" + in_path + "/files", Reply{.body = "[]"});
    fake_.on("POST", "/api/v1/clients/" + in_path + "/folders", Reply{.status = 201, .body = "{}"});
    fake_.on("PATCH", "/api/v1/clients/" + in_path + "/folders/" + in_path, Reply{.body = "{}"});
    // The order of these five calls fixes the positions used below: request 5 * i + k is call k
    // for form i.
    EXPECT_TRUE(commands::browse_jobs(host_, id, 0).ok()) << id;
    EXPECT_TRUE(commands::browse_folders(host_, id, id, 2).ok()) << id;
    EXPECT_TRUE(commands::browse_files(host_, id, id, 0).ok()) << id;
    EXPECT_TRUE(commands::create_folder(host_, id, id, "Tax").ok()) << id;
    EXPECT_TRUE(commands::rename_folder(host_, id, id, "Tax").ok()) << id;
  }
  auto requests = fake_.requests();
  // Four forms times five calls. The assertion must come before the loop, which indexes up to 19.
  ASSERT_EQ(requests.size(), 20u);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& id = forms[i];
    EXPECT_EQ(requests[5 * i].query, "page=1");
    // In the query the identifier is expected with its braces unescaped, unlike in the path. For
    // the braced form, i is 2 and this is request 11.
    EXPECT_EQ(requests[5 * i + 1].query, "parent_uuid=" + id + "&page=2");
    EXPECT_EQ(requests[5 * i + 2].query, "folder_uuid=" + id + "&page=1");
    EXPECT_EQ(requests[5 * i + 3].body, R"({"name":"Tax","parent_uuid":")" + id + "\"}");
    // Decoded before comparing, because the path carries the braces as %7B and %7D.
    EXPECT_EQ(url::percent_decode(requests[5 * i + 4].path), "/api/v1/clients/" + id + "/folders/" + id);
  }
}

TEST_F(BrowseTest, MalformedIdentifiersAreRefusedBeforeSignInAndSendNothing) {
  // Signing out first proves the order of the checks: had the account been looked at first, the
  // replies would ask for a sign-in instead.
  sign_out();
  const std::optional<std::string> none;
  // An empty text, one digit too few in the last group, plain words, and 32 valid digits behind a
  // blank. The last one shows that blanks are not trimmed away.
  for (const std::string bad : {"", "0f8fad5b-d9cb-469f-a165-70867728950", "not-a-uuid", " 0f8fad5bd9cb469fa16570867728950e"}) {
    EXPECT_EQ(commands::browse_jobs(host_, bad, 0).error().text(), unavailable) << bad;
    EXPECT_EQ(commands::browse_folders(host_, bad, none, 0).error().text(), unavailable) << bad;
    // The client is valid here, so the refusal comes from the folder alone. An empty folder text
    // is refused too: the top level is asked for by passing no folder, not an empty one.
    EXPECT_EQ(commands::browse_folders(host_, client_uuid, bad, 0).error().text(), unavailable) << bad;
    EXPECT_EQ(commands::browse_files(host_, bad, none, 0).error().text(), unavailable) << bad;
    EXPECT_EQ(commands::create_folder(host_, bad, none, "x").error().text(), unavailable) << bad;
    EXPECT_EQ(commands::create_folder(host_, client_uuid, bad, "x").error().text(), unavailable) << bad;
    EXPECT_EQ(commands::rename_folder(host_, client_uuid, bad, "x").error().text(), unavailable) << bad;
  }
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(BrowseTest, TopLevelListsSendAnEmptyFolderAndNewFoldersANullParent) {
  fake_.on("GET", "/api/v1/clients/" + std::string(client_uuid) + "/folders", Reply{.body = "[]"});
  fake_.on("POST", "/api/v1/clients/" + std::string(client_uuid) + "/folders", Reply{.status = 201, .body = "{}"});
  fake_.on("PATCH", "/api/v1/clients/" + std::string(client_uuid) + "/folders/" + folder_uuid, Reply{.body = "{}"});
  ASSERT_TRUE(commands::browse_folders(host_, client_uuid, std::nullopt, 0).ok());
  // The name is two blanks and must reach the server untouched, as the body checked below shows.
  ASSERT_TRUE(commands::create_folder(host_, client_uuid, std::nullopt, "  ").ok());
  ASSERT_TRUE(commands::rename_folder(host_, client_uuid, folder_uuid, "R&D \"2026\"").ok());
  auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 3u);
  // No folder is written in two ways: as an empty value in a query, and as JSON null in the body
  // of a new folder.
  EXPECT_EQ(requests[0].query, "parent_uuid=&page=1");
  EXPECT_EQ(requests[1].body, R"({"name":"  ","parent_uuid":null})");
  EXPECT_EQ(requests[2].method, "PATCH");
  // Quotes are escaped as JSON requires, while the ampersand stays as it is because the body is
  // not form-encoded.
  EXPECT_EQ(requests[2].body, R"({"name":"R&D \"2026\""})");
  // Neither creating nor renaming a folder announces a change.
  EXPECT_EQ(changed_events(), 0u);
}

TEST_F(BrowseTest, TheWorkspacesAnswerIsHandedBackAndItsFailuresBecomeTheirTexts) {
  const std::string path = "/api/v1/clients/" + std::string(client_uuid) + "/jobs";
  struct Case {
    Reply reply;
    std::optional<nlohmann::json> value;
    std::string text;
  };
  // A row with a value expects success, and its text is not looked at. Any JSON is handed back as
  // it came, even a bare number or string. An empty 204 has no JSON to hand back and counts as a
  // failed connection. The same two-factor code gives its own message under 403, but under 401 the
  // request to sign in again wins.
  const Case cases[] = {
      {{.body = R"({"data":[{"uuid":"j","extra":{"deep":[1,2]}}],"next_page":2})"},
       nlohmann::json::parse(R"({"data":[{"uuid":"j","extra":{"deep":[1,2]}}],"next_page":2})"), ""},
      {{.body = "[1,\"two\"]"}, nlohmann::json::parse("[1,\"two\"]"), ""},
      {{.body = "\"text\""}, nlohmann::json("text"), ""},
      {{.body = "42"}, nlohmann::json(42), ""},
      {{.status = 204, .body = ""}, std::nullopt, "The connection failed. Check your internet connection and retry"},
      {{.status = 401, .body = R"({"code":"two_factor_setup_required"})"}, std::nullopt, "Sign in again to continue"},
      {{.status = 403, .body = R"({"code":"two_factor_setup_required"})"}, std::nullopt,
       "Your workspace requires two-factor authentication. Set it up on the Corvanta website, then try again."},
      {{.status = 403, .body = "{}"}, std::nullopt, "The server could not accept this request (403)"},
      {{.status = 404, .body = ""}, std::nullopt, "The server could not accept this request (404)"},
  };
  for (const auto& c : cases) {
    // Registers the same method and path in each round; the loop relies on the newest reply taking
    // the place of the one before.
    fake_.on("GET", path, c.reply);
    auto answer = commands::browse_jobs(host_, client_uuid, 0);
    if (c.value) {
      ASSERT_TRUE(answer.ok()) << c.reply.body << ": " << answer.error().debug();
      EXPECT_EQ(*answer, *c.value);
    } else {
      ASSERT_FALSE(answer.ok()) << c.reply.status;
      EXPECT_EQ(answer.error().text(), c.text);
    }
  }
  EXPECT_TRUE(host_.logged().empty());  // Job lists log nothing
}

TEST_F(BrowseTest, FailuresAreLoggedUnderTheirLabelsWhereTheyShouldBe) {
  fake_.on("GET", "/api/v1/clients/browse", Reply{.status = 500});
  EXPECT_EQ(commands::browse_clients(host_, "a", 0).error().text(), "The server could not accept this request (500)");
  // Refused for its empty folder before a request is made, yet still logged: the log also covers
  // failures that never reach the server.
  EXPECT_EQ(commands::browse_folders(host_, client_uuid, "", 0).error().text(), unavailable);
  sign_out();
  EXPECT_EQ(commands::browse_clients(host_, "a", 0).error().text(), "Sign in to continue");
  EXPECT_EQ(commands::browse_files(host_, client_uuid, std::nullopt, 0).error().text(), "Sign in to continue");
  // This failure is returned to the caller but leaves no line in the log, as the list below shows.
  EXPECT_EQ(commands::create_folder(host_, client_uuid, std::nullopt, "x").error().text(),
            "Sign in to continue");

  // Three lines for five failures, in the order of the calls. The signed-out client search is
  // missing while the signed-out file list is present, so the two commands treat that failure
  // differently.
  EXPECT_EQ(host_.logged(), (std::vector<std::pair<std::string, std::string>>{
                                {"clients", "The server could not accept this request (500)"},
                                {"folders", unavailable},
                                {"files", "Sign in to continue"},
                            }));
}

TEST_F(BrowseTest, AnAnswerPastAPageBoundIsRefusedAndLoggedWhereFailuresAre) {
  const std::string client = "/api/v1/clients/" + std::string(client_uuid);
  std::string rows;
  // The loop includes 1,000 itself and so writes 1,001 rows, one more than the limit. The first
  // row has no comma in front.
  for (int i = 0; i <= 1'000; ++i) rows += (i == 0 ? "{\"uuid\":\"r\"}" : ",{\"uuid\":\"r\"}");
  const Reply past_the_bound{.body = R"({"data":[)" + rows + R"(],"next_page":2})"};
  fake_.on("GET", "/api/v1/clients/browse", past_the_bound);
  fake_.on("GET", client + "/jobs", past_the_bound);
  fake_.on("GET", client + "/folders", past_the_bound);
  fake_.on("GET", client + "/files", past_the_bound);
  // Creating and renaming would normally answer with a single folder. They get the long list too,
  // to show that the limit holds for their answers as well.
  fake_.on("POST", client + "/folders", past_the_bound);
  fake_.on("PATCH", client + "/folders/" + folder_uuid, past_the_bound);
  const model::Result<nlohmann::json> answers[] = {
      commands::browse_clients(host_, "a", 0),
      commands::browse_jobs(host_, client_uuid, 0),
      commands::browse_folders(host_, client_uuid, std::nullopt, 0),
      commands::browse_files(host_, client_uuid, std::nullopt, 0),
      commands::create_folder(host_, client_uuid, std::nullopt, "x"),
      commands::rename_folder(host_, client_uuid, folder_uuid, "x"),
  };
  const std::string connection = "The connection failed. Check your internet connection and retry";
  const std::vector<std::string> causes{"the answer holds a list longer than the limit of 1000 items"};
  for (const auto& answer : answers) {
    ASSERT_FALSE(answer.ok());
    // The user sees the general connection message, and the real reason is kept apart in the
    // causes.
    EXPECT_EQ(answer.error().text(), connection);
    // The failure log's line carries the causes after the text.
    EXPECT_EQ(answer.error().causes(), causes);
  }
  // Six failures but three lines: jobs, creating and renaming are not logged.
  EXPECT_EQ(host_.logged(), (std::vector<std::pair<std::string, std::string>>{
                                {"clients", connection}, {"folders", connection}, {"files", connection}}));
}

TEST_F(BrowseTest, ALongDescriptionThatNothingReadsReachesThePage) {
  // The limit is on rows, not on the length of a text, so 5,000 characters in a field the program
  // does not use must not get the answer refused.
  const nlohmann::json answer = {
      {"data",
       {{{"uuid", folder_uuid}, {"name", "Return 2025.pdf"}, {"description", std::string(5'000, 'd')}}}},
      {"next_page", nullptr}};
  fake_.on("GET", "/api/v1/clients/" + std::string(client_uuid) + "/files", Reply{.body = answer.dump()});
  const commands::Reply reply =
      host_.call("browse_files", {{"client", client_uuid}, {"folder", nullptr}, {"page", 0}});
  ASSERT_TRUE(reply.ok()) << reply.text();
  // Parsed before comparing, so key order and spacing in the reply text do not matter.
  EXPECT_EQ(nlohmann::json::parse(reply.text()), answer);
}

TEST_F(BrowseTest, AnAnswerAsLongAsATransferMayBeOfEmptyRowsIsRefusedByItsBoundOfRows) {
  // The brackets take 2 bytes, the first row 2 and each further row 3, so n rows make 3n + 1
  // bytes. Were the limit 100, n would be 32 and the body 97 bytes: just under the limit, so the
  // length of the transfer is not what refuses it.
  const std::size_t rows = (network::answer_limit - 2) / 3;
  std::string body = "[";
  // Reserves the full length at once, which spares the string repeated regrowth while the rows are
  // appended.
  body.reserve(network::answer_limit);
  for (std::size_t i = 0; i < rows; ++i) body += i == 0 ? "{}" : ",{}";
  body += "]";
  fake_.on("GET", "/api/v1/clients/browse", Reply{.body = std::move(body)});
  auto answer = commands::browse_clients(host_, "a", 0);
  ASSERT_FALSE(answer.ok());
  const std::string connection = "The connection failed. Check your internet connection and retry";
  EXPECT_EQ(answer.error().text(), connection);
  // The cause tells the two limits apart: it must name the number of rows, since the user's
  // message would be the same connection text.
  EXPECT_EQ(answer.error().causes(),
            std::vector<std::string>{"the answer holds a list longer than the limit of 1000 items"});
  EXPECT_EQ(host_.logged(), (std::vector<std::pair<std::string, std::string>>{{"clients", connection}}));
}

}  // namespace browse_test
