// The scan keeps the account's records from one pass to the next while the
// store is unchanged; whatever writes to the store in between must be seen.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fixture.h"
#include "store/raw_database.h"

namespace fs = std::filesystem;

namespace watched_test {
namespace {

using model::WatchedFile;
using model::WatchedState;

using KeptRecordsTest = WatchedTest;

// A pass on which nothing changes, after which the scan holds the records.
void idle_pass(const watched::Polled& polled) {
  EXPECT_FALSE(polled.changed);
  EXPECT_TRUE(polled.files.empty());
}

TEST_F(KeptRecordsTest, ARecordChangedBetweenPassesIsReadAgain) {
  struct Writer {
    const char* how;
    std::function<void(const store::Store&, const WatchedFile&)> write;
  };
  const auto put = [this](const store::Store& into, const WatchedFile& changed) {
    ASSERT_TRUE(into.put_watched(account, changed.id, changed.path, changed).ok());
  };
  const std::vector<Writer> writers{
      {"this thread", put},
      {"another thread", [&put](const store::Store& into, const WatchedFile& changed) {
         std::thread([&] { put(into, changed); }).join();
       }},
      {"another store of the same folder", [&put](const store::Store& into, const WatchedFile& changed) {
         auto other = store::Store::open(into.directory());
         ASSERT_TRUE(other.ok());
         put(*other, changed);
       }},
      {"another connection", [this](const store::Store& into, const WatchedFile& changed) {
         store_test::RawDatabase(into.directory())
             .exec("UPDATE watched SET payload = json_set(payload, '$.file_size', " +
                   std::to_string(changed.file_size) + ") WHERE id = '" + changed.id + "'");
       }},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.how);
    const WatchedFile offered = offer(std::string(writer.how) + ".pdf");
    idle_pass(poll(clock + 2s));
    idle_pass(poll(clock + 2s));

    // The stored size no longer matches the PDF: the scan offers it again,
    // which it does only when it compares the PDF with the stored record.
    WatchedFile changed = offered;
    changed.file_size = 1;
    writer.write(store, changed);
    wall += 10;
    const watched::Polled polled = poll(clock + 2s);
    ASSERT_EQ(polled.files.size(), 1u);
    EXPECT_EQ(polled.files[0].id, offered.id);
    EXPECT_EQ(polled.files[0].file_size, offered.file_size);
    EXPECT_EQ(polled.files[0].detected_at, wall);
    EXPECT_EQ(record(offered.id), polled.files[0]);
    idle_pass(poll(clock + 2s));
  }
}

TEST_F(KeptRecordsTest, ARecordDeletedBetweenPassesIsOfferedAsNew) {
  const WatchedFile offered = offer("a.pdf");
  idle_pass(poll(clock + 2s));
  idle_pass(poll(clock + 2s));
  store_test::RawDatabase(store.directory()).exec("DELETE FROM watched WHERE id = '" + offered.id + "'");
  const watched::Polled polled = poll(clock + 2s);
  ASSERT_EQ(names(polled.files), std::vector<std::string>{"a.pdf"});
  EXPECT_NE(polled.files[0].id, offered.id);
  EXPECT_EQ(names(records()), std::vector<std::string>{"a.pdf"});
}

// A record that a pass sets aside for itself alone, because its PDF cannot
// be found, is known again on the next pass.
TEST_F(KeptRecordsTest, APdfBeingFiledThatVanishesForAPassIsStillKnown) {
  WatchedFile filing = offer("a.pdf");
  filing.state = WatchedState::Filing;
  filing.queue_item = "no-such-item";
  ASSERT_TRUE(store.put_watched(account, filing.id, filing.path, filing).ok());
  idle_pass(poll(clock + 2s));

  const fs::path aside = temp.path() / "aside.pdf";
  fs::rename(filing.path, aside);
  idle_pass(poll(clock + 2s));
  idle_pass(poll(clock + 2s));
  fs::rename(aside, filing.path);
  write(filing.path, 300, start_seconds + 40);
  for (auto later : {2s, 5s}) idle_pass(poll(clock + later));
  EXPECT_EQ(records(), std::vector<WatchedFile>{filing});
}

// The folders are listed afresh on every pass, however quiet the store.
TEST_F(KeptRecordsTest, PdfsThatArriveChangeOrMoveBetweenQuietPassesAreSeen) {
  const WatchedFile moved = offer("a.pdf");
  const WatchedFile changed = offer("b.pdf");
  idle_pass(poll(clock + 2s));
  idle_pass(poll(clock + 2s));

  fs::rename(moved.path, folder / "c.pdf");
  write(changed.path, 200, start_seconds + 20);
  watched::Polled polled = poll(clock + 2s);
  EXPECT_TRUE(polled.changed) << "a.pdf is gone";
  EXPECT_TRUE(polled.files.empty()) << "nothing has settled yet";
  polled = poll(clock + 3s);
  std::vector<std::string> offered = names(polled.files);
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, (std::vector<std::string>{"b.pdf", "c.pdf"}));
  EXPECT_EQ(record(changed.id).file_size, 200u);
  idle_pass(poll(clock + 2s));
  idle_pass(poll(clock + 2s));

  write(folder / "d.pdf", 100, start_seconds + 20);
  poll(clock + 2s);
  EXPECT_EQ(names(poll(clock + 3s).files), std::vector<std::string>{"d.pdf"});
  idle_pass(poll(clock + 2s));
  EXPECT_EQ(records().size(), 3u);
}

// The records kept are those of the account scanned last.
TEST_F(KeptRecordsTest, AnotherAccountReadsItsOwnRecords) {
  const WatchedFile offered = offer("a.pdf");
  idle_pass(poll(clock + 2s));
  auto other = watch.poll(store, "account-b", {watched_folder()}, clock + 2s);
  ASSERT_TRUE(other.ok());
  ASSERT_EQ(names(other->files), std::vector<std::string>{"a.pdf"}) << "settled already, and new to account-b";
  EXPECT_EQ(other->files[0].account, "account-b");
  idle_pass(poll(clock + 2s));
  EXPECT_EQ(records(), std::vector<WatchedFile>{offered});
}

}  // namespace
}  // namespace watched_test
