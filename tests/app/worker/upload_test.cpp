/*
 * Runs worker::process on single queue items against a fake workspace with its object storage, and
 * checks both what was sent and what the store kept. A test queues a file, sets the answers to the
 * start and complete calls, runs process and then reads the request log and the stored item.
 * Between the two calls process puts the file's bytes to the addresses from the start answer and
 * saves the tag of each part, which lets a later run go on where an earlier one ended.
 */
#include <filesystem>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/worker/fixture.h"
#include "app/worker/process.h"
#include "model/encoding.h"
#include "model/sha256.h"

namespace worker_test {
namespace {

using model::QueueState;
using test_support::LoggedRequest;
using test_support::Reply;


class Upload : public WorkerTest {
 protected:
  model::Status process(model::QueueItem& item) { return worker::process(context_, store_, account_, item); }

  // The log goes back to the start of the test, so a test that runs process twice has to skip the
  // earlier paths itself.
  std::vector<std::string> put_paths() const {
    std::vector<std::string> paths;
    for (const auto& request : received("PUT", "/")) paths.push_back(request.path);
    return paths;
  }

  // Start calls go under /clients/ or /files/, so this prefix finds the complete calls. ASSERT
  // cannot be used in a function that returns a value, hence the check that carries on and the
  // empty string when there was no call.
  std::string complete_body() const {
    auto completes = received("POST", "/api/v1/uploads/");
    EXPECT_EQ(completes.size(), 1u);
    return completes.empty() ? std::string() : completes.front().body;
  }
};

std::set<std::string> header_names(const LoggedRequest& request) {
  std::set<std::string> names;
  for (const auto& [name, value] : request.headers) names.insert(name);
  return names;
}

TEST_F(Upload, PutsEachPartFromItsOffsetWithItsOwnLengthAndChecksum) {
  // One byte over a part makes two parts, of 5242880 bytes and of 1, so a wrong offset or length
  // shows in the second.
  model::QueueItem item = queue(part + 1);
  ASSERT_EQ(item.part_checksums.size(), 2u);
  start_answers({.parts = {1, 2}});
  complete_answers(session_uuid, "https://workspace.test/f/77");

  ASSERT_TRUE(process(item));

  const std::string bytes = pattern(part + 1);
  auto puts = received("PUT", "/parts/");
  ASSERT_EQ(puts.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const LoggedRequest& put = puts[i];
    EXPECT_EQ(put.path, "/parts/" + std::to_string(i + 1));
    EXPECT_EQ(put.query, "sig=x");
    EXPECT_EQ(put.body, bytes.substr(i * part, i == 0 ? part : 1));
    EXPECT_EQ(put.header("content-length"), i == 0 ? "5242880" : "1");
    EXPECT_EQ(put.header("x-amz-checksum-sha256"), item.part_checksums[i]);
    EXPECT_EQ(put.header("content-type"), "application/pdf");
    // The whole set is compared, so a header too many fails as well, such as one that would hand
    // the account's token to the storage.
    EXPECT_EQ(header_names(put),
              (std::set<std::string>{"host", "user-agent", "content-length", "content-type", "x-amz-checksum-sha256"}));
    // The fake storage keeps only what passed its own checks.
    EXPECT_EQ(fake_.object(put.path), put.body);
  }

  auto start = received("POST", "/api/v1/clients/");
  ASSERT_EQ(start.size(), 1u);
  // nlohmann::json sorts its keys, so the two texts are equal only while the body is written in
  // alphabetical order too. The null folder_uuid is sent and not left out.
  EXPECT_EQ(start[0].body, nlohmann::json({{"checksum", item.checksum},
                                           {"content_type", "application/pdf"},
                                           {"destination", "root"},
                                           {"file_name", "Return.pdf"},
                                           {"file_size", part + 1},
                                           {"folder_uuid", nullptr},
                                           {"operation_uuid", item.id},
                                           {"part_checksums", item.part_checksums}})
                               .dump());
  const auto& tags = stored(item).parts;
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(complete_body(), R"({"parts":[{"ETag":)" + nlohmann::json(tags[0].ETag).dump() +
                                 R"(,"PartNumber":1},{"ETag":)" + nlohmann::json(tags[1].ETag).dump() +
                                 R"(,"PartNumber":2}]})");

  const model::QueueItem done = stored(item);
  EXPECT_EQ(done.state, QueueState::Completed);
  EXPECT_EQ(done.web_url, "https://workspace.test/f/77");
  EXPECT_EQ(done.session, session_uuid);
  EXPECT_FALSE(std::filesystem::exists(item.spool));
  EXPECT_EQ(changed_, 3);  // marked uploading, then each stored part
  EXPECT_TRUE(notices_.empty());
}

// A row stored at a start that reached the data folder by another path,
// which names nothing now: the copy is read and removed where it lies.
TEST_F(Upload, ACopyStoredUnderAPathThatNoLongerLeadsToItIsSentAndRemovedWhereItIs) {
  for (const bool in_parts : {false, true}) {
    SCOPED_TRACE(in_parts);
    const std::uint64_t size = in_parts ? part + 3 : 40;
    model::QueueItem item = queue(size);
    // Built from the store's own folder, since the path in item.spool leads nowhere after the next
    // line and could not show whether the copy is gone.
    const auto copy = store_.spool_directory() / account_.id() / item.id;
    spell_through_removed_link(item);
    start_answers(in_parts ? Answer{.parts = {1, 2}} : Answer{.url = fake_.storage_url("/whole?sig=x")});
    complete_answers(session_uuid);

    const auto processed = process(item);
    ASSERT_TRUE(processed) << processed.error().debug();

    std::string sent;
    for (const auto& put : received("PUT", in_parts ? "/parts/" : "/whole")) sent += put.body;
    EXPECT_EQ(sent, pattern(size));
    EXPECT_EQ(stored(item).state, QueueState::Completed);
    EXPECT_EQ(stored(item).spool, item.spool) << "the stored field is kept as it is";
    EXPECT_FALSE(std::filesystem::exists(copy));
  }
}

TEST_F(Upload, ResumesWithTheMissingPartsOnly) {
  model::QueueItem item = queue(3 * part + 100);
  item.state = QueueState::Uploading;
  item.session = session_uuid;
  // Of the four parts, three full ones and one of 100 bytes, 1 and 3 are done. The gap shows that
  // process looks for each missing number and does not just go on after the last one stored.
  item.parts = {{1, "\"one\""}, {3, "\"three\""}};
  save(item);
  // The start call is made on a resume too. It answers with the stored session, which is what lets
  // the stored tags count.
  start_answers({.parts = {1, 2, 3, 4}});
  complete_answers(session_uuid);

  ASSERT_TRUE(process(item));

  EXPECT_EQ(put_paths(), (std::vector<std::string>{"/parts/2", "/parts/4"}));
  auto start = nlohmann::json::parse(received("POST", "/api/v1/clients/").at(0).body);
  EXPECT_EQ(start["operation_uuid"], item.id);
  const auto parts = nlohmann::json::parse(complete_body())["parts"];
  ASSERT_EQ(parts.size(), 4u);
  // Parts 2 and 4 were sent after 1 and 3 had been stored, yet the list must go out in the order
  // of the numbers.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(parts[i]["PartNumber"], i + 1);
  EXPECT_EQ(parts[0]["ETag"], "\"one\"");
  EXPECT_EQ(parts[2]["ETag"], "\"three\"");
  EXPECT_EQ(stored(item).state, QueueState::Completed);
}

TEST_F(Upload, APartSaveLostToAPowerCutSendsOnlyThatPartAgain) {
  model::QueueItem item = queue(2 * part + 7);
  start_answers({.parts = {1, 2, 3}});
  // The parts all go through and only the final call fails, so the first run leaves three stored
  // parts and an item that is not completed.
  fake_.on("POST", "/api/v1/uploads/" + session_uuid + "/complete", Reply{.status = 503});
  ASSERT_FALSE(process(item));
  model::QueueItem after_cut = stored(item);
  ASSERT_EQ(after_cut.parts.size(), 3u);
  // The last save, not yet on the disk when the power went.
  after_cut.parts.pop_back();
  save(after_cut);

  const std::size_t puts_before = put_paths().size();
  complete_answers(session_uuid);
  ASSERT_TRUE(process(after_cut));

  const auto puts = put_paths();
  EXPECT_EQ(std::vector<std::string>(puts.begin() + static_cast<std::ptrdiff_t>(puts_before), puts.end()),
            (std::vector<std::string>{"/parts/3"}));
  // The log holds the refused complete call as well, so complete_body(), which expects a single
  // one, cannot be used.
  const auto parts = nlohmann::json::parse(received("POST", "/api/v1/uploads/").back().body)["parts"];
  ASSERT_EQ(parts.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(parts[i]["PartNumber"], i + 1);
  EXPECT_EQ(stored(item).state, QueueState::Completed);
}

TEST_F(Upload, PartsOfOneUploadShareOneConnection) {
  model::QueueItem item = queue(3 * part + 1);
  start_answers({.parts = {1, 2, 3, 4}});
  complete_answers(session_uuid);

  ASSERT_TRUE(process(item));

  auto puts = received("PUT", "/parts/");
  ASSERT_EQ(puts.size(), 4u);
  for (const auto& put : puts) {
    SCOPED_TRACE(put.path);
    // One client port for the four puts means that they came over one connection, as a new
    // connection would normally come from another port.
    EXPECT_EQ(put.client_port, puts.front().client_port);
    // "/parts/" has 7 characters, so "/parts/3" gives 3 and thus the checksum at index 2.
    EXPECT_EQ(put.header("x-amz-checksum-sha256"), item.part_checksums[std::stoul(put.path.substr(7)) - 1]);
    EXPECT_EQ(fake_.object(put.path), put.body);
  }
}

TEST_F(Upload, ForgetsPartsOfAnotherUpload) {
  model::QueueItem item = queue(part + 10);
  item.state = QueueState::Uploading;
  // This is not the session that the start call answers with. A tag belongs to one upload, so part
  // 1 must be sent again although it is stored as done.
  item.session = "00000000-0000-4000-8000-000000000000";
  item.parts = {{1, "\"stale\""}};
  save(item);
  start_answers({.parts = {1, 2}});
  complete_answers(session_uuid);

  ASSERT_TRUE(process(item));

  EXPECT_EQ(put_paths(), (std::vector<std::string>{"/parts/1", "/parts/2"}));
  EXPECT_EQ(complete_body().find("stale"), std::string::npos);
}

TEST_F(Upload, SendsASmallFileInOnePieceOrNotAtAll) {
  struct Case {
    const char* name;
    bool url;
    std::vector<std::string> puts;
  };
  for (const Case& c : {Case{"one address", true, {"/whole"}}, Case{"no address", false, {}}}) {
    SCOPED_TRACE(c.name);
    // Exactly one part is the largest size that still goes in one piece: the item has no part
    // checksums, and the put carries the checksum of the whole file.
    model::QueueItem item = queue(part);
    EXPECT_TRUE(item.part_checksums.empty());
    // The log runs on across the cases, so only the requests from here on belong to this one.
    const std::size_t before = fake_.requests().size();
    start_answers({.url = c.url ? std::optional(fake_.storage_url("/whole")) : std::nullopt});
    complete_answers(session_uuid);

    ASSERT_TRUE(process(item));

    auto requests = fake_.requests();
    std::vector<LoggedRequest> puts;
    for (std::size_t i = before; i < requests.size(); ++i) {
      if (requests[i].method == "PUT") puts.push_back(requests[i]);
    }
    ASSERT_EQ(puts.size(), c.puts.size());
    if (!puts.empty()) {
      EXPECT_EQ(puts[0].path, "/whole");
      EXPECT_EQ(puts[0].body.size(), part);
      EXPECT_EQ(puts[0].header("x-amz-checksum-sha256"), item.checksum);
    }
    // The complete call is made even when there was no address and nothing was put, and its list
    // is empty in both cases.
    EXPECT_EQ(requests.back().body, R"({"parts":[]})");
    EXPECT_EQ(stored(item).state, QueueState::Completed);
  }
}

TEST_F(Upload, ReadsTheStatusOfTheStartAnswer) {
  struct Case {
    const char* name;
    Answer answer;
    std::optional<std::string> error;  // none: completed without a PUT
  };
  // The status has to match exactly: "Pending" and the empty text do not count as pending and end
  // as a cancelled upload. "completed" is enough only when a file comes with it.
  const Case cases[] = {
      {"completed with a file", {.status = "completed", .web_url = "https://workspace.test/f/9"}, std::nullopt},
      {"completed without a file", {.status = "completed"}, "The uploaded file could not be found"},
      {"another letter case", {.status = "Pending", .parts = {1}}, "This upload was cancelled. Add the file again to upload it"},
      {"empty", {.status = "", .parts = {1}}, "This upload was cancelled. Add the file again to upload it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::QueueItem item = queue(1000);
    start_answers(c.answer);
    auto result = process(item);
    EXPECT_EQ(result.ok(), !c.error);
    if (c.error) {
      EXPECT_EQ(result.error().text(), *c.error);
      // On an error process leaves the item Uploading, with the session already saved. The failure
      // policy needs both, since it decides from them whether a 410 starts the upload over.
      EXPECT_EQ(stored(item).state, QueueState::Uploading);
      EXPECT_EQ(stored(item).session, session_uuid);
    } else {
      EXPECT_EQ(stored(item).state, QueueState::Completed);
      EXPECT_EQ(stored(item).web_url, "https://workspace.test/f/9");
    }
  }
  EXPECT_TRUE(put_paths().empty());
}

TEST_F(Upload, StopsAtAPartWithoutAnAddressAfterSavingTheOnesBefore) {
  model::QueueItem item = queue(2 * part);
  // The file needs parts 1 and 2. There are two addresses, but the one for 3 fits no part of it,
  // so a mere count would not show that 2 is missing.
  start_answers({.parts = {1, 3}});

  auto result = process(item);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "An upload part is missing. Retry the upload");
  EXPECT_EQ(put_paths(), std::vector<std::string>{"/parts/1"});
  ASSERT_EQ(stored(item).parts.size(), 1u);
  EXPECT_EQ(stored(item).parts[0].PartNumber, 1u);
}

TEST_F(Upload, APartWithoutAUsableTagIsNotStored) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  // A 200 alone is not enough, because the complete call has to name the tag of each part. The
  // last tag holds the bytes C3 A9, which lie outside ASCII.
  const Case cases[] = {
      {"no etag", {}},
      {"empty etag", {{"ETag", ""}}},
      {"etag outside visible ASCII", {{"ETag", "\"caf\xC3\xA9\""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::QueueItem item = queue(part + 1);
    start_answers({.parts = {1, 2}});
    fake_.on("PUT", "/parts/1", Reply{.status = 200, .headers = c.headers});

    auto result = process(item);

    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is(model::Error::Kind::Network));
    EXPECT_TRUE(stored(item).parts.empty());
    EXPECT_TRUE(item.parts.empty());
  }
}

TEST_F(Upload, StorageStatusesAreApiErrorsAsTheyCame) {
  // An answer whose body is cut short keeps its status: a 410 must not
  // become a network failure that is retried.
  for (bool cut_short : {false, true}) {
    // The body carries the workspace's two-factor code, but here it comes from the storage, so the
    // result must stay a plain Api error with the status as sent.
    for (int status : {503, 410, 403, 401}) {
      SCOPED_TRACE(testing::Message() << status << (cut_short ? " cut short" : ""));
      model::QueueItem item = queue(part + 1);
      start_answers({.parts = {1, 2}});
      fake_.on("PUT", "/parts/1",
               Reply{.status = status, .body = R"({"code":"two_factor_setup_required"})", .drop = cut_short});
      auto result = process(item);
      ASSERT_FALSE(result);
      EXPECT_TRUE(result.error().is(model::Error::Kind::Api)) << result.error().debug();
      EXPECT_EQ(result.error().status(), status);
    }
  }
}

TEST_F(Upload, KeepsNoTextOfAnAnswerPastItsBoundButSendsToLongSignedAddresses) {
  const std::string too_long(1'025, 'x');
  const std::string long_signature(4'000, 's');
  const std::string page = "https://workspace.test/f/";
  // Padded to exactly 3000 characters, which is over the 1024 for other texts and under the 8192
  // for addresses. The texts that must fail are each one character past their limit, at 1025 and
  // 8193.
  const std::string long_address = page + std::string(3'000 - page.size(), 'x');
  const std::string address_past_its_bound = page + std::string(8'193 - page.size(), 'x');
  struct Case {
    const char* name;
    Answer start;
    std::string web_url;
    const char* cause;  // nullptr when the upload completes
  };
  const Case cases[] = {
      {"session", {.uuid = too_long, .url = fake_.storage_url("/whole")}, page + "1",
       "the answer holds a text longer than the limit of 1024 characters"},
      {"long web address", {.url = fake_.storage_url("/whole")}, long_address, nullptr},
      {"web address past its bound", {.url = fake_.storage_url("/whole")}, address_past_its_bound,
       "the answer holds an address longer than the limit of 8192 characters"},
      {"storage address", {.url = fake_.storage_url("/whole?sig=" + long_signature)}, page + "1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::QueueItem item = queue(1000);
    start_answers(c.start);
    complete_answers(session_uuid, c.web_url);
    auto result = process(item);
    ASSERT_EQ(result.ok(), c.cause == nullptr);
    const model::QueueItem kept = stored(item);
    if (c.cause == nullptr) {
      EXPECT_EQ(kept.state, QueueState::Completed);
      EXPECT_EQ(kept.web_url, c.web_url);
      continue;
    }
    // The text is the general one for a failed connection; the limit that was passed is named in
    // the cause alone.
    EXPECT_EQ(result.error().text(), "The connection failed. Check your internet connection and retry");
    EXPECT_EQ(result.error().causes(), std::vector<std::string>{c.cause});
    EXPECT_EQ(kept.state, QueueState::Uploading);
    EXPECT_NE(kept.session, too_long);
    EXPECT_FALSE(kept.web_url);
  }
}

TEST_F(Upload, SendsNothingToAnAddressOutsideObjectStorage) {
  model::QueueItem item = queue(1000);
  // An address on the workspace's own origin is not a storage address, so the file's bytes must
  // not go there.
  start_answers({.url = fake_.origin() + "/elsewhere"});
  auto result = process(item);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "The upload address is invalid");
  EXPECT_TRUE(put_paths().empty());
}

TEST_F(Upload, TellsWhatBecameOfTheRequestItem) {
  struct Case {
    const char* name;
    const char* outcome;
    Notice notice;
  };
  // The title names the request if the answer does, and else the item. A missing attached reads as
  // false, and without a name the body says "the request".
  const Case cases[] = {
      {"attached", R"({"name":"W-2","request":"2024 documents","attached":true})",
       {"Added to 2024 documents", "Return.pdf is attached to W-2."}},
      {"attached, no request name", R"({"name":"W-2","attached":true})", {"Added to W-2", "Return.pdf is attached to W-2."}},
      {"not attached, no name", R"({"attached":false})",
       {"Return.pdf was filed", "It couldn't be added to the request. Attach it on the Job in Corvanta."}},
      // The file is in the workspace whatever the outcome leaves out.
      {"attached left out", R"({"name":"W-2"})",
       {"Return.pdf was filed", "It couldn't be added to W-2. Attach it on the Job in Corvanta."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices_.clear();
    model::QueueItem item = queue(1000);
    // With no address in the answer nothing is put, and process goes straight on to the complete
    // call.
    start_answers({.parts = {}});
    fake_.on("POST", "/api/v1/uploads/" + session_uuid + "/complete",
             Reply{.body = envelope({.status = "completed", .web_url = "https://workspace.test/f/1", .request_item = c.outcome})});
    ASSERT_TRUE(process(item));
    EXPECT_EQ(notices_, std::vector<Notice>{c.notice});
    EXPECT_EQ(stored(item).state, QueueState::Completed);
  }
}

TEST_F(Upload, AVersionStartsUnderItsFileAndNeedsTheNewVersionNumber) {
  const std::string file = "a1b2c3d4-0000-4000-8000-00000000abcd";
  model::QueueItem item = queue_version(file);
  const std::string start_path = "/api/v1/files/" + file + "/uploads";
  fake_.on("POST", start_path, Reply{.status = 201, .body = envelope({.parts = {}})});
  complete_answers(session_uuid);  // a file without its version

  auto result = process(item);

  // A new file may complete without a version number. For a version the number is the
  // confirmation, so without it process fails and the item is not marked completed.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "The server could not confirm this version");
  EXPECT_EQ(stored(item).state, QueueState::Uploading);
  auto start = nlohmann::json::parse(received("POST", start_path).at(0).body);
  EXPECT_EQ(start["base_version"], 3);
  EXPECT_FALSE(start.contains("destination"));
}

TEST_F(Upload, RefusesItemsWithoutAPlaceToGo) {
  model::QueueItem item = queue(1000);
  item.destination.reset();
  auto result = process(item);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Choose a Client and folder");

  // The destination is still empty here, so the version target alone decides. Its malformed file
  // id is refused before it can become part of a request path.
  item.version_of = model::VersionTarget{.file_uuid = "not-a-uuid", .client_uuid = client_uuid};
  result = process(item);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "This Client or folder is unavailable");
  EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
}  // namespace worker_test
