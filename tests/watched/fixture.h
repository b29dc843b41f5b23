#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/store.h"
#include "support/temp_dir.h"
#include "watched/folder_watch.h"

namespace watched_test {

using namespace std::chrono_literals;

// A store, one watched folder, fake clocks and a scan over them.
class WatchedTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t start_seconds = 1'700'000'000;

  WatchedTest();

  // Writes `bytes` bytes to `path` and sets its modification time.
  static void write(const std::filesystem::path& path, std::size_t bytes, std::uint64_t modified_seconds);
  static void set_modified(const std::filesystem::path& path, std::uint64_t seconds);

  // The folder as watched since `start_seconds`, judged by time alone.
  watched::WatchedFolder watched_folder() const { return {folder, start_seconds, std::nullopt}; }

  // One scan at the monotonic time `now` over `folders` (the watched folder
  // when none are given).
  watched::Polled poll(std::chrono::nanoseconds now);
  watched::Polled poll(std::chrono::nanoseconds now, const std::vector<watched::WatchedFolder>& folders);
  // A new PDF, scanned at 0 s and again at 3 s so that it is offered.
  model::WatchedFile offer(const std::string& name, std::size_t bytes = 100);

  std::vector<model::WatchedFile> records() const;
  model::WatchedFile record(const std::string& id) const;

  test_support::TempDir temp;
  store::Store store;
  std::filesystem::path folder;
  const std::string account = "account-a";
  std::uint64_t wall = start_seconds + 50;
  watched::FolderWatch watch{[this] { return wall; }};
  std::chrono::nanoseconds clock = 0s;
};

std::vector<std::string> names(const std::vector<model::WatchedFile>& files);

}  // namespace watched_test
