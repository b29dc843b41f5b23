/*
 * Exercises opening a workspace file for local editing against a fake workspace, a real store and
 * a recording desktop. A test offers a version with its download address, serves the body, calls
 * open, and then compares the stored sessions, the files on disk, the opened files, the requests
 * and the change events. Tests about a second open start from ready_copy, and the state of that
 * copy decides between reuse, refusal and a fresh download. Loops that make copies delete the
 * session at the end of each round, so the next one starts with none.
 */
#include "app/commands/open_for_editing.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "app/commands/edit_session.h"
#include "app/commands/editable_file.h"
#include "editing/local_copy.h"
#include "fixture.h"
#include "support/files.h"

// Named, not anonymous: the folder's test files are compiled together.
namespace open_for_editing_test {

using model::EditSession;
using model::EditState;
using open_files::Presence;
using test_support::Reply;
using namespace std::chrono_literals;

const char* const file_uuid = "3b241101-e2bb-4255-8caf-4136c566a962";
const char* const connection_text = "The connection failed. Check your internet connection and retry";
// For a download that was answered but is not acceptable, such as a redirect, a 404 or too large a
// body. A transfer that breaks off or stalls gives the connection text instead.
const char* const not_downloaded = "This file couldn't be downloaded. Try again, or open it in Corvanta";

// Answers whether a program has a file open with whatever the test has set, for any path. The
// default, Closed, lets a stale copy be replaced.
struct FakeOpenFiles : open_files::OpenFiles {
  Presence answer = Presence::Closed;
  Presence presence(const std::filesystem::path&) override { return answer; }
};

using test_support::read_file;

class OpenForEditingTest : public commands_test::CommandsTest {
 protected:
  std::string edit_path() const { return "/api/v1/files/" + std::string(file_uuid) + "/edit"; }
  // Lies on the account's own origin, so the download request carries the token.
  std::string own_download() const { return fake_.origin() + "/downloads/budget"; }

  // The workspace offers `version` of the file, downloadable at `address`.
  void offer(std::uint32_t version, const std::string& address, const std::string& name = "Budget.xlsx",
             std::optional<nlohmann::json> size = std::nullopt) {
    nlohmann::json answer{{"data", {{"name", name}, {"version", version}, {"download_url", address}}}};
    // Taken as JSON so that a test can send a size of the wrong type. Leaving the key out is not
    // the same as sending it with null.
    if (size) answer["data"]["size"] = *size;
    // Tests rely on a later offer replacing the earlier one, since both are registered for the
    // same path.
    fake_.on("GET", edit_path(), Reply{.body = answer.dump()});
  }
  void serve(const std::string& path, Reply reply) {
    reply.content_type = "application/octet-stream";
    fake_.on("GET", path, std::move(reply));
  }

  // A short window, so that a stalled download ends the test within seconds.
  model::Status open(network::StallLimit limit = {.window = 2s}) {
    return commands::open_for_editing(host_, file_uuid, commands_test::CommandsTest::folder_destination(), probe_,
                                      limit);
  }
  std::vector<EditSession> sessions() {
    auto all = store().edits(account_.id());
    EXPECT_TRUE(all.ok());
    return all.ok() ? *all : std::vector<EditSession>{};
  }
  // A ready copy of version 3 holding "v3", opened once.
  EditSession ready_copy() {
    offer(3, own_download());
    serve("/downloads/budget", {.body = "v3"});
    auto opened = open();
    EXPECT_TRUE(opened.ok()) << opened.error().debug();
    auto all = sessions();
    // Holds only when no session was there before, which is why loops have to delete theirs.
    EXPECT_EQ(all.size(), 1u);
    // at() throws if nothing was stored, so a failed setup stops the test here instead of going on
    // with an empty session.
    return all.at(0);
  }
  std::size_t requests_to(const std::string& path) {
    std::size_t count = 0;
    // Only the path is compared; the method, host and query play no part.
    for (const auto& request : fake_.requests()) count += request.path == path ? 1 : 0;
    return count;
  }
  // Everything below the editing folder: a failed download leaves nothing.
  std::vector<std::filesystem::path> files_below_editing() {
    std::vector<std::filesystem::path> files;
    // With an error code the iterator does not throw when the folder is missing. It equals the end
    // iterator, and the list stays empty.
    std::error_code none;
    for (std::filesystem::recursive_directory_iterator it(editing::editing_root(store().directory()), none), end;
         it != end; ++it) {
      if (it->is_regular_file()) files.push_back(it->path());
    }
    return files;
  }

  FakeOpenFiles probe_;
};

TEST_F(OpenForEditingTest, ANewCopyComesFromTheAccountsOriginWithItsToken) {
  offer(3, own_download());
  serve("/downloads/budget", {.body = "the budget"});
  auto opened = open();
  ASSERT_TRUE(opened.ok()) << opened.error().debug();

  auto all = sessions();
  ASSERT_EQ(all.size(), 1u);
  const auto& session = all[0];
  EXPECT_EQ(session.state, EditState::Editing);
  EXPECT_EQ(session.file_uuid, file_uuid);
  EXPECT_EQ(session.file_name, "Budget.xlsx");
  EXPECT_EQ(session.base_version, 3u);
  EXPECT_EQ(session.copy_to, folder_destination());
  EXPECT_FALSE(session.synced_checksum.empty());
  EXPECT_EQ(read_file(session.local_path), "the budget");
  // The copy is the only file below the editing folder, so the download left no partial file
  // beside it.
  EXPECT_EQ(files_below_editing(), std::vector<std::filesystem::path>{session.local_path});
  EXPECT_EQ(opened_files(), std::vector<std::filesystem::path>{session.local_path});
  EXPECT_EQ(changed_events(), 1u);

  auto requests = fake_.requests();
  // One request for the file's edit details, then one for the body. Both go to the account's
  // origin and both carry the token.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer tok-123");
  EXPECT_EQ(requests[1].path, "/downloads/budget");
  EXPECT_EQ(requests[1].header("authorization"), "Bearer tok-123");
}

TEST_F(OpenForEditingTest, AStorageAddressIsFetchedWithoutCredentials) {
  offer(3, fake_.storage_url("/bucket/budget?X-Amz-Signature=abc"));
  // Registered under the path alone; the signed query shows up separately in the recorded request.
  serve("/bucket/budget", {.body = "from storage"});
  ASSERT_TRUE(open().ok());
  auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].host, test_support::FakeWorkspace::storage_host());
  EXPECT_EQ(requests[1].query, "X-Amz-Signature=abc");
  // The address is not on the account's origin, so the token must not go along. Counting the
  // header tells an absent one from an empty one.
  EXPECT_EQ(requests[1].header_count("authorization"), 0u);
  EXPECT_EQ(read_file(sessions().at(0).local_path), "from storage");

  // The copy names the workspace as where it came from, never the signed
  // address that fetched it.
  char mark[256] = {};
  const ssize_t size = getxattr(sessions().at(0).local_path.c_str(), "user.xdg.origin.url", mark, sizeof mark);
  if (size < 0 && errno == ENOTSUP) GTEST_SKIP() << "the temporary file system keeps no user attributes";
  ASSERT_GE(size, 0) << "the copy carries no origin";
  // getxattr returns a length and adds no terminating zero, so the text is built from that size.
  EXPECT_EQ(std::string(mark, static_cast<std::size_t>(size)), account_.origin);
}

TEST_F(OpenForEditingTest, RefusedOrFailedDownloadsLeaveNoCopyAndSendNoEvent) {
  // The http address below uses the fake's own port, so the port cannot be the reason it is
  // refused.
  const std::string port = std::to_string(fake_.port());
  struct Case {
    const char* what;
    std::string address;
    Reply reply;
    std::string text;
  };
  // The first four rows are refused for the address itself, the last three for what comes back
  // from an accepted address.
  const Case cases[] = {
      {"not absolute", "downloads/budget", {}, "The download address is invalid"},
      {"outside the storage domain", "https://elsewhere.test/downloads/budget", {}, "The upload address is invalid"},
      {"same host, another port", "https://workspace.test:1/downloads/budget", {}, "The upload address is invalid"},
      {"same host over http", "http://workspace.test:" + port + "/downloads/budget", {},
       "The upload address is invalid"},
      {"redirect", fake_.origin() + "/downloads/budget",
       {.status = 302, .headers = {{"Location", "/elsewhere"}}}, not_downloaded},
      {"not found", fake_.origin() + "/downloads/budget", {.status = 404, .body = "gone"}, not_downloaded},
      {"body cut short", fake_.origin() + "/downloads/budget", {.body = "partial content", .drop = true},
       connection_text},
  };
  for (const auto& c : cases) {
    offer(3, c.address);
    serve("/downloads/budget", c.reply);
    auto opened = open();
    ASSERT_FALSE(opened.ok()) << c.what;
    EXPECT_EQ(opened.error().text(), c.text) << c.what;
    EXPECT_TRUE(sessions().empty()) << c.what;
    EXPECT_TRUE(files_below_editing().empty()) << c.what;
  }
  // Counted once after the loop, so it covers all the rounds together.
  EXPECT_EQ(changed_events(), 0u);
  EXPECT_TRUE(opened_files().empty());
  // A followed redirect would show up as a request for this path, so the 302 itself has to end the
  // download.
  for (const auto& request : fake_.requests()) EXPECT_NE(request.path, "/elsewhere");
}

TEST_F(OpenForEditingTest, ABodyBeyondTheFilesSizeAndItsMarginIsARefusedDownload) {
  const std::uint64_t margin = 1'048'576;
  offer(3, own_download(), "Budget.xlsx", 10);
  // The limit is 10 + 1,048,576 = 1,048,586 bytes and this body is one byte longer. The second
  // half of the test serves exactly the limit, which is still accepted.
  serve("/downloads/budget", {.body = std::string(10 + margin + 1, 'x')});
  auto opened = open();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().text(), not_downloaded);
  EXPECT_TRUE(sessions().empty());
  EXPECT_TRUE(files_below_editing().empty());
  EXPECT_TRUE(opened_files().empty());
  EXPECT_EQ(changed_events(), 0u);

  // Within the margin the copy arrives whole.
  serve("/downloads/budget", {.body = std::string(10 + margin, 'x')});
  ASSERT_TRUE(open().ok());
  EXPECT_EQ(std::filesystem::file_size(sessions().at(0).local_path), 10 + margin);
}

TEST_F(OpenForEditingTest, ASizeThatIsNoWholeNumberOfBytesIsReadAsUnknown) {
  // Each would bound the download to 10 bytes and a margin if it were read
  // as 10.
  const std::string body(10 + 1'048'576 + 1, 'x');
  serve("/downloads/budget", {.body = body});
  for (const nlohmann::json& size : {nlohmann::json("10"), nlohmann::json(10.5), nlohmann::json(-10),
                                     nlohmann::json(true), nlohmann::json::object(), nlohmann::json(nullptr)}) {
    offer(3, own_download(), "Budget.xlsx", size);
    ASSERT_TRUE(open().ok()) << size;
    ASSERT_EQ(sessions().size(), 1u) << size;
    EXPECT_EQ(std::filesystem::file_size(sessions().at(0).local_path), body.size()) << size;
    // Otherwise the next round would find an unchanged copy of version 3 and open it without
    // downloading, and its own size would go untested.
    ASSERT_TRUE(store().delete_edit(account_.id(), sessions().at(0).id).ok());
  }
}

TEST(DownloadLimitTest, TheFilesSizeWithAMarginUpToWhatCouldBeUploadedAgain) {
  const std::uint64_t mib = 1'048'576;
  const std::uint64_t cap = 5'368'709'120;
  struct Case {
    std::optional<std::uint64_t> size;
    std::uint64_t limit;
  };
  // The rows fit a margin of a tenth of the size but at least 1 MiB: 100 bytes get 1 MiB on top,
  // and 100 MiB get 10 MiB, giving 110. The sum stops at the cap, so cap - 1 gives the cap, and so
  // does an unknown size.
  const Case cases[] = {
      {std::nullopt, cap}, {0, mib}, {100, 100 + mib}, {100 * mib, 110 * mib}, {cap - 1, cap}, {6 * cap, cap},
  };
  for (const auto& c : cases) {
    commands::EditableFile file{"Budget.xlsx", 3, "https://acme.example/d", c.size};
    EXPECT_EQ(commands::download_limit(file), c.limit) << c.size.value_or(0);
  }
}

TEST_F(OpenForEditingTest, AStalledDownloadEndsOnTheStallLimit) {
  offer(3, own_download());
  // The body waits 4 seconds against a window of 1 second, so the stall limit has to act before
  // the first byte arrives.
  serve("/downloads/budget", {.body = "late", .delay = 4'000ms});
  auto opened = open({.window = 1s});
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().text(), connection_text);
  ASSERT_FALSE(opened.error().causes().empty());
  // curl names the stall limit, not a time limit of the whole transfer.
  EXPECT_NE(opened.error().causes().front().find("too slow"), std::string::npos) << opened.error().debug();
  EXPECT_TRUE(sessions().empty());
}

TEST_F(OpenForEditingTest, WithoutACopyTheWorkspacesRefusalIsTheAnswer) {
  struct Case {
    int status;
    const char* text;
  };
  const Case cases[] = {
      {409, "This document is part of a signature request or approval, so it can't be edited"},
      {404, "The server could not accept this request (404)"},
      {401, "Sign in again to continue"},
  };
  for (const auto& c : cases) {
    // With no copy on disk there is nothing to fall back on, so the refusal reaches the user. With
    // an unchanged copy the same 409 does not stop an open, as AnUnchangedCurrentCopyIsOpenedAgain
    // shows.
    fake_.on("GET", edit_path(), Reply{.status = c.status, .body = "{}"});
    auto opened = open();
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().text(), c.text);
  }
  EXPECT_TRUE(sessions().empty());
  EXPECT_EQ(changed_events(), 0u);
}

TEST_F(OpenForEditingTest, ANamePastItsBoundIsRefusedAndNothingIsKept) {
  // 1,021 letters and the 4 of ".pdf" make 1,025 characters, one past the limit. The later name,
  // with 1,020 + 4 = 1,024, just fits.
  offer(3, own_download(), std::string(1'021, 'n') + ".pdf");
  serve("/downloads/budget", {.body = "v3"});
  auto opened = open();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().text(), connection_text);
  EXPECT_EQ(opened.error().causes(),
            std::vector<std::string>{"the answer holds a text longer than the limit of 1024 characters"});
  EXPECT_TRUE(sessions().empty());
  // The name is refused when the edit answer is read, so the body is never requested.
  EXPECT_EQ(requests_to("/downloads/budget"), 0u);

  offer(3, own_download(), std::string(1'020, 'n') + ".pdf");
  ASSERT_TRUE(open().ok());
  EXPECT_EQ(sessions().at(0).file_name.size(), 1'024u);
}

TEST_F(OpenForEditingTest, ArgumentsAndSignInAreCheckedBeforeAnyRequest) {
  // "budget" is not a UUID, and that alone is enough for a refusal.
  auto bad_file = commands::open_for_editing(host_, "budget", folder_destination(), probe_);
  EXPECT_EQ(bad_file.error().text(), commands_test::unavailable);
  auto bad_destination = folder_destination();
  // A destination of kind "folder" without its folder is incomplete.
  bad_destination.folder_uuid.reset();
  EXPECT_EQ(commands::open_for_editing(host_, file_uuid, bad_destination, probe_).error().text(),
            "Choose a Client and folder");
  sign_out();
  EXPECT_EQ(open().error().text(), "Sign in to continue");
  // Covers all three calls: each failed before anything was sent.
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(OpenForEditingTest, ACopyHoldingWorkIsOpenedWithoutAskingTheWorkspace) {
  struct Case {
    const char* what;
    void (*change)(EditSession&);
  };
  // Each row changes one thing in a fresh copy, so each of these signs of work has to be enough by
  // itself.
  const Case cases[] = {
      {"unsaved changes", [](EditSession& s) { std::ofstream(s.local_path) << "mine"; }},
      {"saving", [](EditSession& s) { s.state = EditState::Saving; }},
      {"conflict", [](EditSession& s) { s.state = EditState::Conflict; }},
      {"failed", [](EditSession& s) { s.state = EditState::Failed; }},
      {"pending version", [](EditSession& s) { s.pending_item = "item-1"; }},
      {"closing", [](EditSession& s) { s.closing = true; }},
  };
  for (const auto& c : cases) {
    auto copy = ready_copy();
    c.change(copy);
    ASSERT_TRUE(store().put_edit(account_.id(), copy.id, copy).ok());
    // A much newer version is on offer, so an open that did ask would find the copy stale.
    offer(9, own_download());
    // Requests and events pile up over the rounds, so both counts are taken after the setup and
    // compared with the counts after the open.
    auto asked = requests_to(edit_path());
    auto events = changed_events();

    ASSERT_TRUE(open().ok()) << c.what;
    EXPECT_EQ(requests_to(edit_path()), asked) << c.what;
    EXPECT_EQ(changed_events(), events) << c.what;
    EXPECT_EQ(opened_files().back(), copy.local_path) << c.what;
    ASSERT_EQ(sessions().size(), 1u) << c.what;
    // The session comes back exactly as it was put, so opening neither resets its state nor clears
    // its pending item.
    EXPECT_EQ(sessions()[0], copy) << c.what;
    ASSERT_TRUE(store().delete_edit(account_.id(), copy.id).ok());
  }
}

TEST_F(OpenForEditingTest, AnUnchangedCurrentCopyIsOpenedAgain) {
  auto copy = ready_copy();
  auto downloads = requests_to("/downloads/budget");

  ASSERT_TRUE(open().ok());  // the same version
  // From here on the workspace refuses to answer. The unchanged copy must still open, and neither
  // status may reach the user.
  fake_.on("GET", edit_path(), Reply{.status = 500});
  ASSERT_TRUE(open().ok());  // the workspace cannot tell
  fake_.on("GET", edit_path(), Reply{.status = 409});
  ASSERT_TRUE(open().ok());  // nor may the copy be replaced

  EXPECT_EQ(requests_to("/downloads/budget"), downloads);
  EXPECT_EQ(sessions(), std::vector<EditSession>{copy});
  // Four openings of one path: one from ready_copy and three from this test.
  EXPECT_EQ(opened_files(), std::vector<std::filesystem::path>(4, copy.local_path));
  // Only making the copy was announced; opening it again is no change.
  EXPECT_EQ(changed_events(), 1u);
}

// The copy's path was stored through a link to the data folder that is
// gone since (a linked home removed, a home moved or restored): the copy is
// still taken up, opened and shown where it lies in its session's folder.
TEST_F(OpenForEditingTest, ACopyStoredThroughAPathThatIsGoneIsOpenedAndShownWhereItLies) {
  auto copy = ready_copy();
  // Keeps the real path, since the session's own path is overwritten below.
  const auto lies = copy.local_path;
  // Changed content makes this a copy that holds work, so downloading another in its place would
  // lose "mine".
  std::ofstream(lies) << "mine";
  const auto data = store().directory();
  // Puts a folder that does not exist ahead of the data folder's name and keeps the rest of the
  // path. Only the tail, from the data folder down, still leads to the file.
  copy.local_path = data.parent_path() / "linked-home" / data.filename() / std::filesystem::relative(lies, data);
  ASSERT_TRUE(store().put_edit(account_.id(), copy.id, copy).ok());
  auto downloads = requests_to("/downloads/budget");

  ASSERT_TRUE(open().ok());
  EXPECT_EQ(requests_to("/downloads/budget"), downloads) << "no second copy";
  // The stored path stays as it was put: the real place is worked out on use and not written back.
  EXPECT_EQ(sessions(), std::vector<EditSession>{copy});
  EXPECT_EQ(opened_files().back(), lies);
  auto shown = commands::show_edit(host_, copy.id);
  ASSERT_TRUE(shown.ok()) << shown.error().debug();
  std::lock_guard lock(host_.desktop_.mutex);
  EXPECT_EQ(host_.desktop_.revealed, std::vector<std::filesystem::path>{std::filesystem::canonical(lies)});
}

TEST_F(OpenForEditingTest, AStaleCopyStillOpenInItsProgramIsKept) {
  auto copy = ready_copy();
  offer(4, own_download());
  // Version 4 against a base of 3 makes the copy stale, and the open program is what prevents its
  // replacement. The user gets an error and the old content stays.
  probe_.answer = Presence::Open;
  auto opened = open();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().text(), "A newer version is in Corvanta. Close this file in its app, then open it again");
  EXPECT_EQ(sessions(), std::vector<EditSession>{copy});
  EXPECT_EQ(read_file(copy.local_path), "v3");
}

TEST_F(OpenForEditingTest, AStaleOrDeletedCopyIsReplacedByAFreshDownload) {
  struct Case {
    const char* what;
    std::uint32_t latest;
    bool delete_copy;
  };
  const Case cases[] = {
      {"newer version", 4, false},
      {"deleted copy, same version", 3, true},
  };
  for (const auto& c : cases) {
    // Offers version 3 and serves "v3" again, which undoes the answers left by the round before.
    auto old = ready_copy();
    // The offered version is unchanged in this row, so the missing file is the only reason to
    // download.
    if (c.delete_copy) std::filesystem::remove(old.local_path);
    offer(c.latest, own_download());
    serve("/downloads/budget", {.body = "fresh"});
    auto events = changed_events();

    ASSERT_TRUE(open().ok()) << c.what;
    auto all = sessions();
    ASSERT_EQ(all.size(), 1u) << c.what;
    EXPECT_NE(all[0].id, old.id) << c.what;
    EXPECT_EQ(all[0].base_version, c.latest) << c.what;
    EXPECT_EQ(read_file(all[0].local_path), "fresh") << c.what;
    // The old session's whole folder is gone, not just the file in it.
    EXPECT_FALSE(std::filesystem::exists(old.local_path.parent_path())) << c.what;
    EXPECT_EQ(opened_files().back(), all[0].local_path) << c.what;
    // Replacing a copy announces two changes, where making a first copy announces one.
    EXPECT_EQ(changed_events(), events + 2) << c.what;
    ASSERT_TRUE(store().delete_edit(account_.id(), all[0].id).ok());
  }
}

TEST_F(OpenForEditingTest, ANameWithTwoDotsKeepsItsExtension) {
  offer(1, own_download(), "Tax.final.pdf");
  serve("/downloads/budget", {.body = "%PDF"});
  ASSERT_TRUE(open().ok());
  auto copy = sessions().at(0);
  // The name is kept whole, so neither "final" nor "pdf" is cut off or moved.
  EXPECT_EQ(copy.local_path.filename(), "Tax.final.pdf");
  EXPECT_EQ(files_below_editing(), std::vector<std::filesystem::path>{copy.local_path});
}

TEST_F(OpenForEditingTest, ACopyNoProgramOpensStaysReadyForEditing) {
  {
    // The block releases the lock before open runs, so the desktop's mutex is free by then.
    std::lock_guard lock(host_.desktop_.mutex);
    host_.desktop_.open_file_fails = true;
  }
  offer(3, own_download());
  serve("/downloads/budget", {.body = "v3"});
  auto opened = open();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().text(), "No app on this computer opens this file type");
  // Opening the program comes last, and its failure does not undo the download: the session is
  // kept, and its one change was announced.
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_EQ(sessions()[0].state, EditState::Editing);
  EXPECT_EQ(changed_events(), 1u);
}

TEST_F(OpenForEditingTest, TwoOpensOfOneFileAtOnceMakeOneCopy) {
  offer(3, own_download());
  // Slow enough that the second call arrives while the first downloads.
  serve("/downloads/budget", {.body = "v3", .delay = 500ms});
  model::Status first, second;
  // Each thread writes its own status, and both are read only after the joins, so they need no
  // lock.
  std::thread a([&] { first = open(); });
  std::thread b([&] { second = open(); });
  a.join();
  b.join();
  ASSERT_TRUE(first.ok()) << first.error().debug();
  ASSERT_TRUE(second.ok()) << second.error().debug();

  auto all = sessions();
  ASSERT_EQ(all.size(), 1u);
  // One download but two openings: the second call waits for the first one's copy or finds it, and
  // opens that instead of making its own.
  EXPECT_EQ(requests_to("/downloads/budget"), 1u);
  EXPECT_EQ(opened_files(), std::vector<std::filesystem::path>(2, all[0].local_path));
  EXPECT_EQ(changed_events(), 1u);
}

}  // namespace open_for_editing_test
