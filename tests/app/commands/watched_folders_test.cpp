/*
 * Runs the commands for watched folders and the PDFs found in them against a fake host, and checks
 * each reply together with what it leaves behind: settings, records, queue items, opened files and
 * "changed" events. The fixture sets what the desktop will answer, such as the Documents folder or
 * the folder picked in the chooser, before a command is called. Desktop state is touched under
 * host_.desktop_.mutex because the chooser runs on a thread of its own. Event counts are totals
 * since the start of a test, so the order of calls within a test matters.
 */
#include "app/commands/watched_folders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "fixture.h"
#include "model/uuid.h"
#include "store/settings.h"

namespace {

using model::WatchedFile;
using model::WatchedState;

// The reply when there is no record under the id, either because it never existed or because it
// was deleted.
const char* const not_waiting = "This file is no longer waiting to be filed";
// The reply when the record exists but no longer waits, which includes a PDF that was dismissed.
const char* const already_filed = "This file is already filed";

class WatchedFoldersTest : public commands_test::CommandsTest {
 protected:
  WatchedFoldersTest() {
    // Only names the path. Nothing is made on disk, so a test can tell whether a command created
    // the folder.
    documents_ = host_.temp.path() / "home" / "Documents";
    std::lock_guard lock(host_.desktop_.mutex);
    host_.desktop_.documents = documents_;
  }

  std::filesystem::path print_folder() const { return documents_ / "Corvanta Print"; }
  // A failed read is recorded as a test failure and gives an empty list, so the caller can go on
  // to its own checks.
  std::vector<model::WatchedFolder> watched_folders() {
    auto settings = store::settings(store(), account_.id());
    EXPECT_TRUE(settings.ok());
    return settings.ok() ? settings->watched_folders : std::vector<model::WatchedFolder>{};
  }
  // No value stands for a chooser that was cancelled. A picked folder can be given as a path or as
  // an address in text.
  void choose(std::optional<commands::PickedFile> answer) {
    std::lock_guard lock(host_.desktop_.mutex);
    host_.desktop_.chosen_folder = std::move(answer);
  }
  // "suggested" is sent in either case. A null opens the chooser, so choose has to come first; a
  // path is taken as the suggestion and no chooser opens.
  commands::Reply watch(std::optional<std::string> suggested = std::nullopt) {
    return host_.call("watch_folder", {{"suggested", suggested ? nlohmann::json(*suggested) : nlohmann::json()}});
  }
  // A PDF waiting to be filed, on disk and recorded.
  WatchedFile waiting_pdf(const std::string& name = "Return 2025.pdf") {
    // The folder is made on disk but not added to the watched folders; a test that files the PDF
    // has to add it.
    auto folder = host_.temp.path() / "watched";
    std::filesystem::create_directories(folder);
    // The state keeps its default, which the tests rely on being ToFile.
    WatchedFile file;
    file.id = model::new_uuid();
    file.account = account_.id();
    file.path = folder / name;
    file.file_name = name;
    // The length of the text written on the next line, with its line break counted: "%PDF-1.7" is
    // 8 bytes and the break is 1.
    file.file_size = 9;
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before a command looks at the file.
    std::ofstream(file.path) << "%PDF-1.7\n";
    EXPECT_TRUE(store().put_watched(account_.id(), file.id, file.path, file).ok());
    return file;
  }
  std::optional<WatchedFile> record(const WatchedFile& file) {
    auto stored = store().watched_file(account_.id(), file.id);
    return stored.ok() ? std::optional(*stored) : std::nullopt;
  }
  nlohmann::json by_id(const WatchedFile& file) { return {{"id", file.id}}; }
  // A complete and valid request; a test that needs a bad one changes a single member of it.
  nlohmann::json filing(const WatchedFile& file) {
    nlohmann::json destination{{"client_uuid", commands_test::client_uuid}, {"client_name", "Acme Ltd"},
                               {"folder_uuid", commands_test::folder_uuid}, {"folder_name", "2026"},
                               {"destination", "folder"}};
    return {{"id", file.id}, {"destination", destination}};
  }

  std::filesystem::path documents_;
};

TEST_F(WatchedFoldersTest, ThePrintFolderIsSuggestedUntilItIsWatched) {
  auto offered = host_.call("watch_suggestions");
  ASSERT_TRUE(offered.ok()) << offered.text();
  // The path goes through nlohmann::json so that it is quoted and escaped as in the answer.
  EXPECT_EQ(offered.text(),
            R"([{"path":)" + nlohmann::json(print_folder().string()).dump() + R"(,"label":"Corvanta Print"}])");
  // Offering the folder must not create it; that happens when it is accepted.
  EXPECT_FALSE(std::filesystem::exists(print_folder()));

  ASSERT_TRUE(store::update_settings(store(), account_.id(), [&](model::Settings& settings) {
                // The same folder spelled with a doubled and a trailing slash. It must still count
                // as watched, so the suggestion disappears.
                settings.watched_folders.push_back({documents_.string() + "//Corvanta Print/", 1, std::nullopt});
              }).ok());
  EXPECT_EQ(host_.call("watch_suggestions"), commands::Reply::written("[]"));

  {
    std::lock_guard lock(host_.desktop_.mutex);
    // Without a Documents folder there is nothing to build the suggestion from, and the command
    // fails rather than answering with an empty list. The mutex is released before the command is
    // called.
    host_.desktop_.documents.reset();
  }
  EXPECT_EQ(host_.call("watch_suggestions"), commands::Reply::failure("The Documents folder is unavailable"));
}

TEST_F(WatchedFoldersTest, TheSuggestedFolderIsMadeAndAddedOnce) {
  const std::string written = documents_.string() + "//Corvanta Print/";
  ASSERT_EQ(watch(written), commands::Reply::null());
  EXPECT_TRUE(std::filesystem::is_directory(print_folder()));
  auto folders = watched_folders();
  ASSERT_EQ(folders.size(), 1u);
  // The spelling is stored unchanged, although the folder made on disk is the one print_folder
  // names.
  EXPECT_EQ(folders[0].path, written);  // as the page sent it
  EXPECT_EQ(changed_events(), 1u);

  // The folder is watched by now and no longer suggested, so even its plain spelling is refused.
  // The next folder exists but was never suggested, and gets the same reply.
  EXPECT_EQ(watch(print_folder().string()), commands::Reply::failure("Choose a folder to watch"));
  auto elsewhere = host_.temp.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  EXPECT_EQ(watch(elsewhere.string()), commands::Reply::failure("Choose a folder to watch"));
  EXPECT_EQ(watched_folders().size(), 1u);
  EXPECT_EQ(changed_events(), 1u);
  std::lock_guard lock(host_.desktop_.mutex);
  EXPECT_EQ(host_.desktop_.folder_choosers, 0);
}

TEST_F(WatchedFoldersTest, AChosenFolderIsCheckedAndAddedOnce) {
  auto scans = host_.temp.path() / "My Scans";
  std::filesystem::create_directories(scans);
  // Already there before the folder is watched, so its name has to end up in the record's existing
  // set.
  std::ofstream(scans / "old.pdf") << "%PDF";
  ASSERT_TRUE(store::update_settings(store(), account_.id(), [](model::Settings&) {}).ok());

  // The folder and event numbers are totals after the case has run, not what the case adds, so the
  // cases depend on their order.
  struct Case {
    const char* what;
    std::optional<commands::PickedFile> chosen;
    commands::Reply reply;
    std::size_t folders;
    std::size_t events;
  };
  // The first five leave both totals at 0. The file address needs its %20 decoded to reach "My
  // Scans" and brings them to 1 and 1. The same folder with a trailing slash adds no entry but
  // still sends an event, which gives 1 and 2.
  const Case cases[] = {
      {"cancelled", std::nullopt, commands::Reply::null(), 0, 0},
      {"a remote folder", commands::PickedFile(std::string("sftp://server/scans")),
       commands::Reply::failure("Choose a folder on this computer"), 0, 0},
      {"a file address with a host", commands::PickedFile(std::string("file://server/scans")),
       commands::Reply::failure("Choose a folder on this computer"), 0, 0},
      {"a missing folder", commands::PickedFile(host_.temp.path() / "missing"),
       commands::Reply::failure("This folder is unavailable"), 0, 0},
      {"a relative path", commands::PickedFile(std::filesystem::path("My Scans")),
       commands::Reply::failure("This folder is unavailable"), 0, 0},
      {"a file address", commands::PickedFile("file://" + host_.temp.path().string() + "/My%20Scans"),
       commands::Reply::null(), 1, 1},
      {"the same folder again", commands::PickedFile(scans / ""), commands::Reply::null(), 1, 2},
  };
  std::optional<model::WatchedFolder> first;
  for (const auto& c : cases) {
    choose(c.chosen);
    EXPECT_EQ(watch(), c.reply) << c.what;
    auto folders = watched_folders();
    ASSERT_EQ(folders.size(), c.folders) << c.what;
    EXPECT_EQ(changed_events(), c.events) << c.what;
    // Keeps the entry as the first successful case stored it, for the comparison after the loop.
    if (!folders.empty() && !first) first = folders[0];
  }
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path, scans);
  EXPECT_EQ(first->existing, (std::set<std::string>{"old.pdf"}));
  EXPECT_EQ(watched_folders().at(0), *first);  // the second add kept the first's record
  std::lock_guard lock(host_.desktop_.mutex);
  // One chooser for each of the seven cases, the cancelled one and the refused ones included.
  EXPECT_EQ(host_.desktop_.folder_choosers, static_cast<int>(std::size(cases)));
  for (const auto thread : host_.desktop_.chooser_threads) EXPECT_TRUE(host_.dialog_thread(thread));
}

TEST_F(WatchedFoldersTest, SettingsThatCannotBeReadShowNoChooser) {
  ASSERT_TRUE(store().set("settings:" + account_.id(), std::string("not settings")).ok());
  // An answer is ready, so a chooser shown by mistake would be counted and could add a folder; the
  // settings have to be read before it opens.
  choose(commands::PickedFile(host_.temp.path()));
  EXPECT_EQ(watch(), commands::Reply::failure("Saved data is invalid"));
  std::lock_guard lock(host_.desktop_.mutex);
  EXPECT_EQ(host_.desktop_.folder_choosers, 0);
  EXPECT_TRUE(host_.desktop_.events.empty());
}

TEST_F(WatchedFoldersTest, UnwatchingRemovesEveryEntryOfThePath) {
  ASSERT_TRUE(store::update_settings(store(), account_.id(), [](model::Settings& settings) {
                // "/a/b" and "/a//b/" are two spellings of one path and go together; "/c" has to
                // stay.
                settings.watched_folders = {{"/a/b", 1, std::nullopt}, {"/c", 2, std::nullopt},
                                            {"/a//b/", 3, std::nullopt}};
              }).ok());
  EXPECT_EQ(host_.call("unwatch_folder", {{"path", "/a/b"}}), commands::Reply::null());
  EXPECT_EQ(watched_folders(), (std::vector<model::WatchedFolder>{{"/c", 2, std::nullopt}}));
  // An empty path matches no entry. The call still succeeds and sends an event, hence the total of
  // two below.
  EXPECT_EQ(host_.call("unwatch_folder", {{"path", ""}}), commands::Reply::null());
  EXPECT_EQ(watched_folders().size(), 1u);
  EXPECT_EQ(changed_events(), 2u);
}

TEST_F(WatchedFoldersTest, FilingTwiceAtOnceQueuesOneItem) {
  auto pdf = waiting_pdf();
  // Only a PDF of a folder still watched is filed.
  ASSERT_TRUE(store::update_settings(store(), account_.id(), [&](model::Settings& settings) {
                settings.watched_folders = {{pdf.path.parent_path(), 1, std::nullopt}};
              }).ok());
  commands::Reply first = commands::Reply::null(), second = commands::Reply::null();
  // Each thread writes a reply of its own, and both are joined before the replies are read. Which
  // one wins is open, so the checks count replies over the pair.
  std::thread a([&] { first = host_.call("file_watched", filing(pdf)); });
  std::thread b([&] { second = host_.call("file_watched", filing(pdf)); });
  a.join();
  b.join();
  auto replies = std::vector<commands::Reply>{first, second};
  EXPECT_EQ(std::count(replies.begin(), replies.end(), commands::Reply::null()), 1);
  EXPECT_EQ(std::count(replies.begin(), replies.end(), commands::Reply::failure(already_filed)), 1);

  auto queue = store().list(account_.id());
  ASSERT_TRUE(queue.ok());
  ASSERT_EQ(queue->size(), 1u);
  // The item is queued but not yet uploaded, so the record says Filing and points to the one queue
  // item.
  EXPECT_EQ(record(pdf)->state, WatchedState::Filing);
  EXPECT_EQ(record(pdf)->queue_item, queue->at(0).id);
  auto settings = store::settings(store(), account_.id());
  // Filing also remembers the client. The call that lost adds no second entry and sends no event.
  ASSERT_EQ(settings->recent_clients.size(), 1u);
  EXPECT_EQ(settings->recent_clients[0].client_uuid, commands_test::client_uuid);
  EXPECT_EQ(changed_events(), 1u);
}

TEST_F(WatchedFoldersTest, ABadDestinationIsReportedBeforeTheSignIn) {
  auto pdf = waiting_pdf();
  auto args = filing(pdf);
  args["destination"]["folder_uuid"] = "nope";
  // The first request below is now wrong in two ways, the bad folder and the missing sign-in, and
  // its reply shows which check comes first.
  sign_out();
  EXPECT_EQ(host_.call("file_watched", args), commands::Reply::failure(commands_test::unavailable));
  EXPECT_EQ(host_.call("file_watched", filing(pdf)), commands::Reply::failure("Sign in to continue"));
  EXPECT_EQ(record(pdf)->state, WatchedState::ToFile);
}

TEST_F(WatchedFoldersTest, DismissingAWaitingPdfOnce) {
  auto pdf = waiting_pdf();
  // An unknown id is refused without an event; of the three calls in this test, one changes
  // something.
  EXPECT_EQ(host_.call("dismiss_watched", {{"id", "no-such-pdf"}}), commands::Reply::failure(not_waiting));
  EXPECT_EQ(changed_events(), 0u);
  EXPECT_EQ(host_.call("dismiss_watched", by_id(pdf)), commands::Reply::null());
  EXPECT_EQ(record(pdf)->state, WatchedState::Dismissed);
  EXPECT_EQ(host_.call("dismiss_watched", by_id(pdf)), commands::Reply::failure(already_filed));
  EXPECT_EQ(changed_events(), 1u);
}

TEST_F(WatchedFoldersTest, OpeningAPdfThatMovedSaysSo) {
  auto pdf = waiting_pdf();
  EXPECT_EQ(host_.call("open_watched", by_id(pdf)), commands::Reply::null());
  EXPECT_EQ(opened_files(), std::vector<std::filesystem::path>{pdf.path});

  // Moved away by the user: its record is still there.
  std::filesystem::rename(pdf.path, pdf.path.parent_path() / "moved.pdf");
  // The record is still found here, so it is the missing file that decides the reply. Once the
  // record is deleted too, the reply changes to not_waiting.
  EXPECT_EQ(host_.call("open_watched", by_id(pdf)), commands::Reply::failure("This file was moved or deleted"));
  // Filed and moved into "Filed": its record is gone.
  ASSERT_TRUE(store().delete_watched(account_.id(), pdf.id).ok());
  EXPECT_EQ(host_.call("open_watched", by_id(pdf)), commands::Reply::failure(not_waiting));
  // Only the first call reached the opener, and opening a file does not count as a change.
  EXPECT_EQ(opened_files().size(), 1u);
  EXPECT_EQ(changed_events(), 0u);
}

}  // namespace
