/*
 * Checks reading and updating settings per account through `store::settings` and
 * `store::update_settings`. An update hands the current value, stored or default, to a callback
 * and returns what was saved. The cases cover a missing row, isolation between accounts, a payload
 * that cannot be read and updates from several threads at once.
 */
#include "store/settings.h"

#include <atomic>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "fixture.h"
#include "raw_database.h"

namespace store_test {
namespace {

using model::Error;
using model::Settings;
using SettingsTest = StoreTest;

TEST_F(SettingsTest, AccountWithoutStoredSettingsHasTheDefaults) {
  auto settings = store::settings(store_, "acct-a");
  ASSERT_TRUE(settings.ok()) << settings.error().debug();
  EXPECT_EQ(*settings, Settings{});
  // Reading must not create the row: the defaults are supplied on the way out, and the key still
  // holds nothing.
  EXPECT_EQ(store_.setting<Settings>("settings:acct-a").value(), std::nullopt);
}

TEST_F(SettingsTest, UpdateChangesTheStoredSettingsOfThatAccountOnly) {
  auto updated = store::update_settings(store_, "acct-a", [](Settings& s) { s.autostart = true; });
  ASSERT_TRUE(updated.ok()) << updated.error().debug();
  EXPECT_TRUE(updated->autostart);

  // This second callback leaves `autostart` alone, so finding it true afterwards shows that the
  // update started from the stored value and not from the defaults.
  auto again = store::update_settings(store_, "acct-a", [](Settings& s) {
    s.watched_folders.push_back({"/home/ana/Documents/Corvanta Print", 1'700'000'000, std::nullopt});
  });
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->autostart);
  EXPECT_EQ(store::settings(store_, "acct-a").value(), *again);
  EXPECT_EQ(store::settings(store_, "acct-b").value(), Settings{});
}

TEST_F(SettingsTest, UnreadableSettingsAreNeitherChangedNorOverwritten) {
  RawDatabase raw(directory());
  // `autostart` is the number 1 here rather than a JSON boolean, and that alone makes the payload
  // unreadable.
  raw.exec("INSERT INTO settings(key, payload) VALUES ('settings:acct-a', '{\"autostart\":1}')");

  bool changed = false;
  auto updated = store::update_settings(store_, "acct-a", [&changed](Settings&) { changed = true; });
  ASSERT_FALSE(updated.ok());
  EXPECT_EQ(updated.error().kind(), Error::Kind::Json);
  EXPECT_FALSE(changed);
  EXPECT_EQ(raw.text("SELECT payload FROM settings WHERE key = 'settings:acct-a'"), "{\"autostart\":1}");
}

TEST_F(SettingsTest, ChangesFromSeveralThreadsAtOnceAreAllKept) {
  constexpr int threads = 8;
  constexpr int per_thread = 5;
  std::vector<std::thread> changers;
  std::atomic<int> failures = 0;
  for (int t = 0; t < threads; ++t) {
    changers.emplace_back([this, t, &failures] {
      for (int i = 0; i < per_thread; ++i) {
        const std::string path = "/folders/" + std::to_string(t) + "/" + std::to_string(i);
        auto updated = store::update_settings(store_, "acct-a", [&path](Settings& s) {
          s.watched_folders.push_back({path, 0, std::nullopt});
        });
        if (!updated.ok()) ++failures;
      }
    });
  }
  for (auto& changer : changers) changer.join();

  EXPECT_EQ(failures, 0);
  const Settings settings = store::settings(store_, "acct-a").value();
  std::set<std::string> kept;
  for (const auto& folder : settings.watched_folders) kept.insert(folder.path);
  // 8 threads adding 5 distinct paths each give 40. If reading and writing were not one step, one
  // thread could overwrite another's folder and fewer would remain.
  EXPECT_EQ(kept.size(), static_cast<std::size_t>(threads * per_thread));
}

}  // namespace
}  // namespace store_test
