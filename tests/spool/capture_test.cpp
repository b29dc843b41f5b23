/*
 * Copies files into an account's spool directory and checks the item, the copy and the stored rows
 * that result. The fixture gives each test a new store and a separate folder for source files.
 * Single captures are judged by the item or error they return, batches also by what the store
 * lists afterwards. The failure tests share one rule: whatever stops a capture, no copy stays in
 * the spool, and a batch leaves either all of its rows or none.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "oracle.h"
#include "spool/spool.h"
#include "store/store.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using spool_test::entries_below;
using spool_test::sha256_base64;
using spool_test::write_file;

// Root reads every file whatever its mode; without these two capabilities the
// calling thread obeys mode bits like any other user.
class WithoutPermissionOverride {
 public:
  // Clears just the effective bits and leaves the permitted ones, which is what allows the
  // destructor to set them again. Both capabilities have numbers below 32, so they lie in the
  // first of the two structures.
  WithoutPermissionOverride() {
    syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    syscall(SYS_capset, &header_, reduced);
  }
  ~WithoutPermissionOverride() { syscall(SYS_capset, &header_, saved_); }

 private:
  // Process id 0 stands for the calling thread: other threads keep their rights, and the object
  // must be destroyed on the thread that made it.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 of the interface spreads the capability bits over two 32-bit structures, so the
  // kernel reads and writes both.
  __user_cap_data_struct saved_[2]{};
};

// Sets the length without writing data, so on a file system with sparse files even one past 5 GB
// takes hardly any space or time. An ASSERT here ends only this helper, not the test that called
// it.
void make_sized(const fs::path& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

model::Destination client_folder() {
  model::Destination destination;
  destination.client_uuid = "4b7d3c1e-9a2f-4c61-8e0b-2f5a7d9c1e34";
  destination.client_name = "Harper & Sons";
  destination.folder_uuid = "0c9e6b2a-1d4f-4a8e-b3c7-5e2f8a1d6b90";
  destination.folder_name = "2024 Returns";
  destination.destination = "folder";
  return destination;
}

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::Store::open(dir_.path() / "data");
    ASSERT_TRUE(opened) << opened.error().debug();
    store_.emplace(std::move(opened).value());
    // Resolved first because a captured item names its source by the real path; a temporary
    // directory reached through a link would otherwise break the comparison.
    files_ = fs::canonical(dir_.path()) / "files";
    fs::create_directories(files_);
  }

  fs::path account_spool() const { return store_->spool_directory() / account_; }

  // Declared before the store and so destroyed after it: the store is closed while its directory
  // object still exists.
  test_support::TempDir dir_;
  // Optional because a store comes only from open(), which SetUp calls after the fixture has been
  // constructed.
  std::optional<store::Store> store_;
  fs::path files_;
  // Parentheses matter: they make 64 times the letter c, where braces would make a string of two
  // characters.
  const std::string account_ = std::string(64, 'c');
};

TEST_F(Capture, MakesAQueuedItemFromAPrivateCopy) {
  fs::create_directories(files_ / "real");
  // A link among the parent folders is accepted and resolved; only a link as the file itself is
  // refused, as the next test shows.
  fs::create_directory_symlink(files_ / "real", files_ / "via");
  // One byte more than a part, so that there must be two parts, the second of a single byte.
  const std::string bytes = spool_test::patterned_bytes(model::part_size + 1);
  write_file(files_ / "real" / "Quarterly Report.PDF", bytes);

  auto item = spool::capture(*store_, account_, files_ / "via" / "Quarterly Report.PDF");
  ASSERT_TRUE(item) << item.error().debug();

  // The form of a random UUID: version digit 4, then 8, 9, a or b at the start of the fourth
  // group.
  EXPECT_TRUE(std::regex_match(item->id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(item->operation_uuid, std::nullopt);
  EXPECT_EQ(item->account, account_);
  EXPECT_EQ(item->source, files_ / "real" / "Quarterly Report.PDF");
  // The copy is named after the item's id, so files of the same name don't collide in the spool.
  EXPECT_EQ(item->spool, account_spool() / item->id);
  EXPECT_EQ(item->file_name, "Quarterly Report.PDF");
  EXPECT_EQ(item->file_size, bytes.size());
  // The extension is in capitals, so the type must be found without regard to case.
  EXPECT_EQ(item->content_type, "application/pdf");
  EXPECT_EQ(item->checksum, sha256_base64(bytes));
  EXPECT_EQ(item->part_checksums,
            (std::vector<std::string>{sha256_base64(std::string_view(bytes).substr(0, model::part_size)),
                                      sha256_base64(std::string_view(bytes).substr(model::part_size))}));
  EXPECT_EQ(item->destination, std::nullopt);
  EXPECT_EQ(item->state, model::QueueState::Queued);
  EXPECT_EQ(item->session, std::nullopt);
  EXPECT_TRUE(item->parts.empty());
  EXPECT_EQ(item->web_url, std::nullopt);
  EXPECT_EQ(item->error, std::nullopt);
  EXPECT_EQ(item->attempts, 0u);
  EXPECT_EQ(item->retry_at, 0u);
  EXPECT_EQ(item->version_of, std::nullopt);

  // Exactly one entry: no temporary file is left beside the copy.
  EXPECT_EQ(entries_below(account_spool()), std::vector<std::string>{item->id});
  // EXPECT_TRUE on a comparison, since EXPECT_EQ would print both files in full on a failure.
  EXPECT_TRUE(spool_test::read_file(item->spool) == bytes);
  EXPECT_TRUE(spool_test::read_file(files_ / "real" / "Quarterly Report.PDF") == bytes);
}

TEST_F(Capture, RefusesWithItsTextAndLeavesTheSpoolEmpty) {
  struct Refusal {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* text;
  };
  const auto some_bytes = [](const fs::path& path) { write_file(path, "%PDF-1.7"); };
  // The two folders show the order of the checks: "Scans" fails on its missing extension, and only
  // "Scans.pdf" gets as far as the kind of file. The pipe has no writer, so a plain blocking open
  // for reading would hang. The huge file is one byte over the limit. In the last name \xE9 is a
  // lone Latin-1 byte, which is not valid UTF-8.
  const Refusal refusals[] = {
      {"photo.heic", some_bytes, "Choose a PDF, image or Office file"},
      {"Scans", [](const fs::path& path) { fs::create_directory(path); }, "Choose a PDF, image or Office file"},
      {"Scans.pdf", [](const fs::path& path) { fs::create_directory(path); }, "Choose individual local files"},
      {"link.pdf",
       [&](const fs::path& path) {
         // The target would be accepted by itself, so the refusal can only be due to the link.
         some_bytes(files_ / "target.pdf");
         fs::create_symlink(files_ / "target.pdf", path);
       },
       "Choose individual local files"},
      {"pipe.pdf", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "Choose individual local files"},
      {"empty.pdf", [](const fs::path& path) { write_file(path, ""); }, "Files must be between 1 byte and 5 GB"},
      {"huge.pdf", [](const fs::path& path) { make_sized(path, model::max_file_size + 1); },
       "Files must be between 1 byte and 5 GB"},
      {"missing.pdf", [](const fs::path&) {}, "Local storage is unavailable"},
      {"caf\xE9.pdf", some_bytes, "This file name is unsupported"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const auto path = files_ / refusal.name;
    refusal.make(path);
    auto item = spool::capture(*store_, account_, path);
    ASSERT_FALSE(item);
    EXPECT_EQ(item.error().text(), refusal.text);
    EXPECT_TRUE(entries_below(account_spool()).empty());
  }
}

TEST_F(Capture, RefusesAFileItCannotRead) {
  const auto path = files_ / "locked.pdf";
  write_file(path, "%PDF-1.7");
  fs::permissions(path, fs::perms::none);

  // The lambda limits the loss of rights to the capture: they are back before the assertions and
  // the fixture's cleanup. It works only because the capture opens the file on the calling thread.
  auto item = [&] {
    WithoutPermissionOverride as_plain_user;
    return spool::capture(*store_, account_, path);
  }();
  ASSERT_FALSE(item);
  EXPECT_TRUE(item.error().is(model::Error::Kind::Io));
  EXPECT_TRUE(entries_below(account_spool()).empty());
}

TEST_F(Capture, RefusesAFileThatGrowsWhileItIsCopied) {
  const auto path = files_ / "ledger.csv";
  make_sized(path, 64 << 20);
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch is in place before the capture starts, and the kernel queues its events, so the open
  // is noticed even if the appender gets to its poll late.
  ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
  // Appends as soon as the capture opens the file, long before 64 MiB are
  // copied; the time limit only keeps a broken capture from hanging the test.
  std::thread appender([&] {
    pollfd ready{watch, POLLIN, 0};
    // After a timeout poll returns 0 and nothing is appended; the capture then has no change to
    // notice and the test fails instead of hanging.
    if (::poll(&ready, 1, 10'000) == 1) std::ofstream(path, std::ios::app) << "late row\n";
  });

  auto item = spool::capture(*store_, account_, path);
  // Joined before the descriptor it polls is closed, and before any assertion can return:
  // destroying a thread that is still joinable ends the program.
  appender.join();
  ::close(watch);
  ASSERT_FALSE(item);
  EXPECT_EQ(item.error().text(), "This file changed while it was being added");
  EXPECT_TRUE(entries_below(account_spool()).empty());
}

TEST_F(Capture, BatchStoresEveryItemWithItsDestination) {
  write_file(files_ / "w2.pdf", "%PDF-1.7 w2");
  write_file(files_ / "receipts.csv", "date,amount\n");
  const std::vector<fs::path> paths{files_ / "w2.pdf", files_ / "receipts.csv"};

  auto added = spool::capture_batch(*store_, account_, paths, client_folder());
  ASSERT_TRUE(added) << added.error().debug();

  auto items = store_->list(account_);
  ASSERT_TRUE(items) << items.error().debug();
  ASSERT_EQ(items->size(), 2u);
  // The rows come back in the order of the paths given.
  EXPECT_EQ((*items)[0].file_name, "w2.pdf");
  EXPECT_EQ((*items)[1].file_name, "receipts.csv");
  std::vector<std::string> ids;
  for (const auto& item : *items) {
    EXPECT_EQ(item.destination, client_folder());
    ids.push_back(item.id);
  }
  auto copies = entries_below(account_spool());
  // A directory listing has no fixed order and the ids are random, so both sides are sorted.
  // Equality then means one copy for each row and none besides.
  std::sort(copies.begin(), copies.end());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(copies, ids);
}

TEST_F(Capture, BatchWhoseSecondFileFailsLeavesNoRowAndNoCopy) {
  write_file(files_ / "w2.pdf", "%PDF-1.7 w2");
  write_file(files_ / "empty.pdf", "");
  write_file(files_ / "1099.pdf", "%PDF-1.7 1099");
  // The bad file stands in the middle: the copy of w2.pdf, already made or not, must be gone, and
  // the valid 1099.pdf must not be added either.
  const std::vector<fs::path> paths{files_ / "w2.pdf", files_ / "empty.pdf", files_ / "1099.pdf"};

  auto added = spool::capture_batch(*store_, account_, paths, client_folder());
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().text(), "Files must be between 1 byte and 5 GB");
  auto items = store_->list(account_);
  ASSERT_TRUE(items) << items.error().debug();
  EXPECT_TRUE(items->empty());
  EXPECT_TRUE(entries_below(account_spool()).empty());
}

TEST_F(Capture, BatchWhoseRowsCannotBeWrittenLeavesNoCopy) {
  write_file(files_ / "w2.pdf", "%PDF-1.7 w2");
  // A folder where the database should be: every connection fails.
  for (const char* name : {"queue.sqlite", "queue.sqlite-wal", "queue.sqlite-shm"}) fs::remove(store_->directory() / name);
  // The file itself is good, so the failure has to come from writing the rows, and the copy must
  // be taken back.
  fs::create_directory(store_->directory() / "queue.sqlite");

  const std::vector<fs::path> paths{files_ / "w2.pdf"};
  auto added = spool::capture_batch(*store_, account_, paths, client_folder());
  ASSERT_FALSE(added);
  // The kind tells this failure from one in copying, which would leave the spool empty too.
  EXPECT_TRUE(added.error().is(model::Error::Kind::Sql));
  EXPECT_TRUE(entries_below(account_spool()).empty());
}

}  // namespace
