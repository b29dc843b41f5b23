/*
 * Runs the accept_drop and choose_files commands against a fake host, then reads back the queue
 * rows, spool copies, recent clients and change events they leave behind. A test writes files into
 * a temporary folder, hands them to the host as dropped paths or as the picker's answer, calls the
 * command with a destination, and compares the reply and the stored state. Dropped paths have to
 * be registered with the host before accept_drop names them, since the command takes them out of
 * that set. A closing table covers how file addresses turn into local paths.
 */
#include "app/commands/adding_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/commands/file_url.h"
#include "fake_host.h"
#include "model/settings.h"
#include "store/settings.h"

// Named, not anonymous: the folder's test files are compiled together.
namespace adding_files_test {

using commands::Reply;
using commands_test::FakeHost;
namespace fs = std::filesystem;

const char* const client = "5a0c5f0e-0d7e-4c2b-9b8e-1f2a3b4c5d6e";
const char* const other_client = "9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a";
using commands_test::changed;

// Carries a task as well as a client, so that tests can see the queue row keep the task while the
// remembered client loses it.
nlohmann::json uploads_of(const char* client_uuid) {
  return {{"client_uuid", client_uuid}, {"client_name", "Acme"}, {"folder_uuid", nullptr},
          {"folder_name", ""},          {"destination", "uploads"}, {"task_uuid", "1b2c3d4e-5f60-4718-92a3-b4c5d6e7f809"},
          {"task_name", "Job"}};
}

class AddingFilesTest : public ::testing::Test {
 protected:
  // The folder has to exist before file() runs, because an output stream creates a file but not
  // its parent directory.
  AddingFilesTest() {
    host_.sign_in(account_);
    fs::create_directories(files_);
  }

  // The stream is a temporary, so it is flushed and closed at the end of its statement and the
  // bytes are on disk before the path is returned.
  fs::path file(const std::string& name, const std::string& content = "%PDF-1.4 test") {
    const auto path = files_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // A failed read marks the test as failed and yields an empty list. ASSERT macros cannot be used
  // here, since they return without a value.
  std::vector<model::QueueItem> queue() {
    auto items = host_.store().list(account_.id());
    EXPECT_TRUE(items.ok());
    return items.ok() ? *items : std::vector<model::QueueItem>{};
  }
  std::vector<model::Destination> recent() {
    auto settings = store::settings(host_.store(), account_.id());
    EXPECT_TRUE(settings.ok());
    return settings.ok() ? settings->recent_clients : std::vector<model::Destination>{};
  }
  // Counts regular files at any depth and leaves out the directories that hold them. The iterator
  // throws if the spool directory does not exist.
  std::size_t spool_files() {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(host_.store().spool_directory())) {
      if (entry.is_regular_file()) ++count;
    }
    return count;
  }
  // Sends the paths in the given order with repeats kept. It does not register them: that is
  // host_.drop, which a test calls separately to decide what the command may accept.
  Reply drop(const std::vector<fs::path>& paths, const nlohmann::json& destination) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& p : paths) list.push_back(p.string());
    return host_.call("accept_drop", {{"paths", list}, {"destination", destination}});
  }

  // Must stay declared above files_, whose initializer reads host_.temp; members are initialized
  // in the order of their declaration.
  FakeHost host_;
  model::Account account_ = commands_test::account();
  fs::path files_ = host_.temp.path() / "files";
};

TEST_F(AddingFilesTest, ADroppedFileIsQueuedOnceForTheDestinationAndItsClientRemembered) {
  const auto a = file("a.pdf");
  host_.drop({a});
  // Compared as paths: a doubled separator makes no difference.
  const fs::path doubled = files_.string() + "//a.pdf";
  EXPECT_EQ(drop({doubled}, uploads_of(client)), Reply::null());
  ASSERT_EQ(queue().size(), 1u);
  EXPECT_EQ(queue()[0].file_name, "a.pdf");
  EXPECT_EQ(queue()[0].destination->task_name, "Job");
  ASSERT_EQ(recent().size(), 1u);
  EXPECT_EQ(recent()[0].client_uuid, client);
  // The destination named a task, yet the remembered entry has none: the queue row keeps the job,
  // the recent list does not.
  EXPECT_EQ(recent()[0].task_uuid, std::nullopt);
  // The whole list is compared, so an additional event would fail the test as surely as a missing
  // one.
  EXPECT_EQ(host_.desktop_.changed_events(), changed);

  // Taken once: the same path again is refused and nothing is read.
  EXPECT_EQ(drop({a}, uploads_of(client)), Reply::failure("Drop the files again"));
  EXPECT_EQ(queue().size(), 1u);
}

TEST_F(AddingFilesTest, APathListedTwiceInOneDropIsCapturedTwice) {
  const auto a = file("a.pdf");
  host_.drop({a});
  // The path was dropped once but listed twice. The check is whether a listed path is in the
  // dropped set, not how often, so both entries pass.
  EXPECT_EQ(drop({a, a}, uploads_of(client)), Reply::null());
  const auto items = queue();
  ASSERT_EQ(items.size(), 2u);
  // Compared with the canonical path, since the temporary folder may itself be reached through a
  // symbolic link.
  EXPECT_EQ(items[0].source, fs::canonical(a));
  EXPECT_EQ(items[1].source, fs::canonical(a));
  EXPECT_NE(items[0].id, items[1].id);
  // Each row owns its own copy, even though both come from the same source file.
  EXPECT_EQ(spool_files(), 2u);
  EXPECT_TRUE(host_.dropped().empty());
  EXPECT_EQ(host_.desktop_.changed_events(), changed);
}

TEST_F(AddingFilesTest, PathsOutsideTheDroppedSetAreRefusedAndTheSetStaysAsItWas) {
  const auto a = file("a.pdf");
  const auto b = file("b.pdf");
  EXPECT_EQ(drop({a}, uploads_of(client)), Reply::failure("Drop the files again"));  // empty set
  host_.drop({a});
  // One unknown path refuses the whole request: a.pdf was dropped, but it is neither queued nor
  // taken out of the set, so a corrected request could still use it.
  EXPECT_EQ(drop({a, b}, uploads_of(client)), Reply::failure("Drop the files again"));
  EXPECT_EQ(drop({files_ / "A.pdf"}, uploads_of(client)), Reply::failure("Drop the files again"));  // case counts
  EXPECT_EQ(host_.dropped(), std::vector<fs::path>{a});
  EXPECT_TRUE(queue().empty());
  EXPECT_TRUE(host_.desktop_.changed_events().empty());
}

TEST_F(AddingFilesTest, AnEmptyDropStillChecksTheDestinationAndRemembersIt) {
  auto bad = uploads_of(client);
  bad["destination"] = "Root";
  EXPECT_EQ(drop({}, bad), Reply::failure("Choose a Client and folder"));
  EXPECT_TRUE(host_.desktop_.changed_events().empty());
  // No host_.drop is needed here, as an empty list holds no path that could be refused. The event
  // that follows comes from the remembered client alone, because no row is stored.
  EXPECT_EQ(drop({}, uploads_of(client)), Reply::null());
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(recent().size(), 1u);
  EXPECT_EQ(host_.desktop_.changed_events(), changed);
}

TEST_F(AddingFilesTest, ACaptureFailureQueuesNothingAndKeepsNoSpoolCopy) {
  // The .exe sits third, behind two files that can be captured. Copies already made for 1.pdf and
  // 2.pdf must be gone again for the spool count to reach zero.
  const std::vector<fs::path> paths{file("1.pdf"), file("2.pdf"), file("3.exe"), file("4.pdf")};
  host_.drop(paths);
  const Reply reply = drop(paths, uploads_of(client));
  EXPECT_FALSE(reply.ok());
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(spool_files(), 0u);
  EXPECT_TRUE(recent().empty());
  EXPECT_TRUE(host_.desktop_.changed_events().empty());
  // The dropped paths were taken before the capture.
  EXPECT_EQ(drop(paths, uploads_of(client)), Reply::failure("Drop the files again"));
}

TEST_F(AddingFilesTest, StoredRowsAreAnnouncedEvenWhenTheRecentClientsCannotBeRecorded) {
  // A plain string under the settings key cannot be read as settings, which makes recording the
  // client fail while the queue itself still works.
  ASSERT_TRUE(host_.store().set("settings:" + account_.id(), std::string("broken")).ok());
  const auto a = file("a.pdf");
  host_.drop({a});
  // A failure reply does not mean that nothing was queued: the row is stored before the recent
  // clients are recorded, and it stays.
  EXPECT_EQ(drop({a}, uploads_of(client)), Reply::failure("Saved data is invalid"));
  EXPECT_EQ(queue().size(), 1u);
  EXPECT_EQ(host_.desktop_.changed_events(), changed);
}

TEST_F(AddingFilesTest, NobodySignedInShowsNoPickerAndLeavesTheDropsAlone) {
  const auto a = file("a.pdf");
  host_.drop({a});
  // Signs out only after the drop was registered, so the last check can show that the refused
  // command did not take the paths.
  host_.clear_account();
  EXPECT_EQ(drop({a}, uploads_of(client)), Reply::failure("Sign in to continue"));
  EXPECT_EQ(host_.call("choose_files", {{"destination", uploads_of(client)}}), Reply::failure("Sign in to continue"));
  EXPECT_TRUE(host_.desktop_.picks.empty());
  EXPECT_EQ(host_.dropped(), std::vector<fs::path>{a});
}

TEST_F(AddingFilesTest, PickedFilesAreQueuedFromThePoolAndTheirFolderRemembered) {
  const auto a = file("a.pdf");
  const auto b = file("b.PNG", "\x89PNG\r\n\x1a\n");
  host_.desktop_.chooser_answer = {a, "file://localhost" + b.string()};
  host_.desktop_.documents = files_;
  EXPECT_EQ(host_.call("choose_files", {{"destination", uploads_of(client)}}), Reply::null());
  ASSERT_EQ(queue().size(), 2u);
  EXPECT_EQ(queue()[1].file_name, "b.PNG");
  auto saved = host_.store().setting<fs::path>("last_pick_folder");
  // The outer result says whether the store could be read, the inner optional whether a value was
  // saved. Both must hold before the double dereference below.
  ASSERT_TRUE(saved.ok() && saved->has_value());
  EXPECT_EQ(**saved, files_);

  ASSERT_EQ(host_.desktop_.picks.size(), 1u);
  const auto& pick = host_.desktop_.picks[0];
  // Nothing was remembered when the picker opened, so this start folder comes from the documents
  // setting and not from the value saved after the pick.
  EXPECT_EQ(pick.start_folder, files_);
  EXPECT_EQ(pick.filter_name, "Documents");
  EXPECT_EQ(pick.extensions, (std::vector<std::string>{"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "webp",
                                                       "bmp", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "csv",
                                                       "txt"}));
  EXPECT_TRUE(host_.dialog_thread(host_.desktop_.chooser_threads[0]));
}

TEST_F(AddingFilesTest, ThePickerStartsInTheRememberedFolderWhileItIsOneElseInDocuments) {
  const auto documents = host_.temp.path() / "Documents";
  fs::create_directories(documents);
  host_.desktop_.documents = documents;
  const auto remembered = host_.temp.path() / "remembered";
  fs::create_directories(remembered);
  ASSERT_TRUE(host_.store().set("last_pick_folder", remembered).ok());
  (void)host_.call("choose_files", {{"destination", uploads_of(client)}});
  fs::remove(remembered);
  // The remembered path exists again, but as a regular file. Testing mere existence would wrongly
  // start the picker there.
  std::ofstream(remembered) << "now a file";
  (void)host_.call("choose_files", {{"destination", uploads_of(client)}});
  host_.desktop_.documents = host_.temp.path() / "missing";
  (void)host_.call("choose_files", {{"destination", uploads_of(client)}});
  ASSERT_EQ(host_.desktop_.picks.size(), 3u);
  // The three picks follow the three states set up above: a remembered folder, a remembered path
  // that is now a file, and neither folder usable, which leaves the picker without a start folder.
  EXPECT_EQ(host_.desktop_.picks[0].start_folder, remembered);
  EXPECT_EQ(host_.desktop_.picks[1].start_folder, documents);
  EXPECT_EQ(host_.desktop_.picks[2].start_folder, std::nullopt);
}

TEST_F(AddingFilesTest, CancellingThePickerStillChecksAndRemembersTheDestination) {
  const auto remembered = host_.temp.path();
  ASSERT_TRUE(host_.store().set("last_pick_folder", remembered).ok());
  auto bad = uploads_of(client);
  bad["folder_uuid"] = "not-a-uuid";
  EXPECT_EQ(host_.call("choose_files", {{"destination", bad}}),
            Reply::failure("This Client or folder is unavailable"));
  // No chooser answer was set, so the picker returns no files. The reply is still null, and the
  // client is remembered as after a real pick.
  EXPECT_EQ(host_.call("choose_files", {{"destination", uploads_of(other_client)}}), Reply::null());
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(recent().at(0).client_uuid, other_client);
  EXPECT_EQ(host_.desktop_.changed_events(), changed);
  auto saved = host_.store().setting<fs::path>("last_pick_folder");
  EXPECT_EQ(**saved, remembered);
}

TEST_F(AddingFilesTest, APickThatIsNotALocalFileQueuesAndSavesNothing) {
  // The first entry is a good local file. It must not be queued either, so the addresses have to
  // be checked as a group before anything is stored.
  host_.desktop_.chooser_answer = {file("a.pdf"), std::string("smb://server/share/b.pdf")};
  EXPECT_EQ(host_.call("choose_files", {{"destination", uploads_of(client)}}), Reply::failure("Choose local files"));
  EXPECT_TRUE(queue().empty());
  EXPECT_TRUE(recent().empty());
  auto saved = host_.store().setting<fs::path>("last_pick_folder");
  EXPECT_FALSE(saved.ok() && saved->has_value());
}

TEST(FileUrlTest, OnlyFileAddressesWithoutAForeignHostNameALocalPath) {
  struct Case {
    const char* address;
    std::optional<fs::path> path;
  };
  // The scheme and localhost match in any letter case, and escapes are decoded once, so 100%25.pdf
  // becomes 100%.pdf. An encoded zero byte, a relative path, another host or a missing path gives
  // no result. A bare path gives none as well, because it is not an address.
  const Case cases[] = {
      {"file:///home/u/a%20b.pdf", fs::path("/home/u/a b.pdf")},
      {"FILE://localhost/home/u/x.pdf", fs::path("/home/u/x.pdf")},
      {"file://LOCALHOST/x.pdf", fs::path("/x.pdf")},
      {"file:/home/u/x.pdf", fs::path("/home/u/x.pdf")},
      {"file:///home/u/100%25.pdf", fs::path("/home/u/100%.pdf")},
      {"file://server/share/x.pdf", std::nullopt},
      {"file://localhost", std::nullopt},
      {"file:relative.pdf", std::nullopt},
      {"file:///a%00b.pdf", std::nullopt},
      {"smb://server/x.pdf", std::nullopt},
      {"/home/u/x.pdf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(commands::local_path_of(c.address), c.path) << c.address;
}

}  // namespace adding_files_test
