#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "model/uuid.h"
#include "oracle.h"
#include "spool/spool.h"
#include "store/raw_database.h"
#include "store/store.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using model::QueueState;

class Sweep : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::Store::open(dir_.path() / "data");
    ASSERT_TRUE(opened) << opened.error().debug();
    store_.emplace(std::move(opened).value());
    fs::create_directories(dir_.path() / "files");
  }

  // A file captured for `account`, its row stored in `state`.
  model::QueueItem stored(const std::string& account, const std::string& name, QueueState state) {
    const fs::path source = dir_.path() / "files" / name;
    spool_test::write_file(source, name);
    auto item = spool::capture(*store_, account, source);
    EXPECT_TRUE(item) << item.error().debug();
    item->state = state;
    EXPECT_TRUE(store_->insert(*item).ok());
    return *item;
  }

  test_support::TempDir dir_;
  std::optional<store::Store> store_;
  const std::string account_ = std::string(64, 'a');
  const std::string other_account_ = std::string(64, 'b');
};

TEST_F(Sweep, RemovesTheCopiesOfFinishedItemsOnly) {
  const auto completed = stored(account_, "completed.pdf", QueueState::Completed);
  const auto cancelled = stored(other_account_, "cancelled.pdf", QueueState::Cancelled);
  std::vector<model::QueueItem> kept;
  for (const QueueState state : {QueueState::Queued, QueueState::Uploading, QueueState::Failed, QueueState::Cancelling}) {
    kept.push_back(stored(account_, "kept-" + std::to_string(static_cast<int>(state)) + ".pdf", state));
  }
  // A capture whose row is not written yet, and one still being copied.
  auto unstored = spool::capture(*store_, account_, dir_.path() / "files" / "completed.pdf");
  ASSERT_TRUE(unstored) << unstored.error().debug();
  kept.push_back(*unstored);
  const fs::path partial = store_->spool_directory() / account_ / (completed.id + ".partial");
  spool_test::write_file(partial, "partial");
  // A copy in one account's folder whose id another account's completed row
  // holds: the copy is not that row's.
  auto misfiled = spool::capture(*store_, account_, dir_.path() / "files" / "cancelled.pdf");
  ASSERT_TRUE(misfiled) << misfiled.error().debug();
  misfiled->account = other_account_;
  misfiled->state = QueueState::Completed;
  ASSERT_TRUE(store_->insert(*misfiled).ok());

  spool::remove_finished_copies(*store_);

  EXPECT_FALSE(fs::exists(completed.spool));
  EXPECT_FALSE(fs::exists(cancelled.spool));
  for (const auto& item : kept) EXPECT_TRUE(fs::exists(item.spool)) << item.file_name;
  EXPECT_TRUE(fs::exists(partial));
  EXPECT_TRUE(fs::exists(misfiled->spool));
}

// A row's copy is the one its capture made, named by its id, whatever other
// file its stored path names.
TEST_F(Sweep, AFinishedRowsCopyIsTheOneNamedByItsIdNotAnotherFileItsPathNames) {
  auto item = stored(account_, "moved.pdf", QueueState::Queued);
  const fs::path copy = item.spool;
  item.state = QueueState::Completed;
  item.spool = store_->spool_directory() / account_ / "elsewhere";
  spool_test::write_file(item.spool, "elsewhere");
  ASSERT_TRUE(store_->save(item).ok());

  spool::remove_finished_copies(*store_);

  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(item.spool));
}

TEST_F(Sweep, AtStartRemovesTheCaptureCopiesThatNoRowNames) {
  const fs::path folder = store_->spool_directory() / account_;
  const auto queued = stored(account_, "queued.pdf", QueueState::Queued);
  // A batch killed before its rows were written: one copy finished, the
  // next one cut short.
  spool_test::write_file(dir_.path() / "files" / "unstored.pdf", "unstored");
  auto finished = spool::capture(*store_, account_, dir_.path() / "files" / "unstored.pdf");
  ASSERT_TRUE(finished) << finished.error().debug();
  const fs::path partial = folder / (model::new_uuid() + ".partial");
  spool_test::write_file(partial, "cut short");
  // A partial copy that a row names, files of no capture's, and a link and
  // a folder named as copies are.
  model::QueueItem named = queued;
  named.id = model::new_uuid();
  named.spool = folder / (named.id + ".partial");
  spool_test::write_file(named.spool, "named");
  ASSERT_TRUE(store_->insert(named).ok());
  std::vector<fs::path> others = {folder / "notes.txt", folder / (model::new_uuid() + ".tmp")};
  std::string upper = model::new_uuid();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  others.push_back(folder / upper);
  for (const auto& other : others) spool_test::write_file(other, "other");
  const fs::path outside = dir_.path() / "files" / "outside.pdf";
  spool_test::write_file(outside, "outside");
  const fs::path link = folder / model::new_uuid();
  fs::create_symlink(outside, link);
  const fs::path subfolder = folder / model::new_uuid();
  fs::create_directory(subfolder);
  // A copy whose id only another account's row holds.
  auto misfiled = spool::capture(*store_, account_, dir_.path() / "files" / "unstored.pdf");
  ASSERT_TRUE(misfiled) << misfiled.error().debug();
  misfiled->account = other_account_;
  ASSERT_TRUE(store_->insert(*misfiled).ok());

  EXPECT_EQ(spool::remove_abandoned(*store_), 3u);

  EXPECT_FALSE(fs::exists(finished->spool));
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(misfiled->spool));
  for (const auto& kept : {queued.spool, named.spool, outside, subfolder}) EXPECT_TRUE(fs::exists(kept)) << kept;
  for (const auto& other : others) EXPECT_TRUE(fs::exists(other)) << other;
  EXPECT_TRUE(fs::is_symlink(link));

  // Rows that cannot be read might name any copy: all stay.
  auto unnamed = spool::capture(*store_, account_, dir_.path() / "files" / "unstored.pdf");
  ASSERT_TRUE(unnamed) << unnamed.error().debug();
  store_test::RawDatabase(store_->directory()).exec("UPDATE queue SET payload = '{' WHERE id = '" + queued.id + "'");
  EXPECT_EQ(spool::remove_abandoned(*store_), 0u);
  EXPECT_TRUE(fs::exists(unnamed->spool));
}

// The data folder reached through a link at one start and by its own path
// at the next (or the other way round): rows name their copies in the
// spelling of the start that captured them.
TEST_F(Sweep, AFolderSpelledAnotherWayKeepsEveryCopyItsRowsName) {
  const fs::path real = dir_.path() / "data";
  const fs::path linked = dir_.path() / "linked-data";
  fs::create_directory_symlink(real, linked);
  for (const bool captured_through_link : {true, false}) {
    auto capturing = store::Store::open(captured_through_link ? linked : real).value();
    auto sweeping = store::Store::open(captured_through_link ? real : linked).value();
    std::vector<fs::path> named;
    for (const QueueState state : {QueueState::Queued, QueueState::Failed, QueueState::Completed}) {
      spool_test::write_file(dir_.path() / "files" / "return.pdf", "return");
      auto item = spool::capture(capturing, account_, dir_.path() / "files" / "return.pdf");
      ASSERT_TRUE(item) << item.error().debug();
      item->state = state;
      ASSERT_TRUE(capturing.insert(*item).ok());
      named.push_back(sweeping.spool_directory() / account_ / item->id);
    }
    // A row that names its copy through a link of another name than its id.
    auto other = spool::capture(capturing, account_, dir_.path() / "files" / "return.pdf").value();
    const std::string copy_name = other.id;
    other.id = model::new_uuid();
    other.spool = capturing.spool_directory() / account_ / "named-otherwise";
    fs::create_symlink(copy_name, other.spool);
    ASSERT_TRUE(capturing.insert(other).ok());
    named.push_back(sweeping.spool_directory() / account_ / copy_name);
    auto orphan = spool::capture(capturing, account_, dir_.path() / "files" / "return.pdf").value();

    EXPECT_EQ(spool::remove_abandoned(sweeping), 1u) << captured_through_link;
    for (const auto& copy : named) EXPECT_TRUE(fs::exists(copy)) << copy;
    EXPECT_FALSE(fs::exists(orphan.spool));

    // The finished one's copy goes once the worker sweeps finished items.
    spool::remove_finished_copies(sweeping);
    for (std::size_t n : {0, 1, 3}) EXPECT_TRUE(fs::exists(named[n])) << named[n];
    EXPECT_FALSE(fs::exists(named[2])) << captured_through_link;
    fs::remove_all(real / "spool");
    fs::create_directories(real / "spool");
  }
}

// The link through which the rows were captured is gone: their stored paths
// name nothing, and a finished row's copy goes all the same.
TEST_F(Sweep, FinishedCopiesGoWhenTheFolderTheirRowsNameIsGone) {
  const fs::path linked = dir_.path() / "linked-data";
  fs::create_directory_symlink(dir_.path() / "data", linked);
  std::vector<fs::path> copies;
  {
    auto capturing = store::Store::open(linked).value();
    for (const QueueState state : {QueueState::Completed, QueueState::Queued}) {
      spool_test::write_file(dir_.path() / "files" / "return.pdf", "return");
      auto item = spool::capture(capturing, account_, dir_.path() / "files" / "return.pdf");
      ASSERT_TRUE(item) << item.error().debug();
      item->state = state;
      ASSERT_TRUE(capturing.insert(*item).ok());
      copies.push_back(store_->spool_directory() / account_ / item->id);
    }
  }
  fs::remove(linked);

  spool::remove_finished_copies(*store_);
  EXPECT_FALSE(fs::exists(copies[0]));
  EXPECT_TRUE(fs::exists(copies[1]));
}

TEST_F(Sweep, DoesNothingWithoutASpool) {
  fs::remove_all(store_->spool_directory());
  spool::remove_finished_copies(*store_);
  EXPECT_FALSE(fs::exists(store_->spool_directory()));
}

}  // namespace
