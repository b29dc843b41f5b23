/*
 * Builds a store and one watched folder inside a temporary directory, and drives scans of it at
 * times the tests choose. The constructor also saves settings naming that folder, while `poll`
 * hands its folders straight to the scan. Each poll leaves its time in `clock`, so tests step
 * forward from the last pass with `clock + 2s`. Setup failures throw; failures in `poll`, `offer`,
 * `records` and `record` are reported to gtest and yield an empty value.
 */
#include "fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "store/settings.h"

namespace watched_test {

namespace {

store::Store open_store(const std::filesystem::path& directory) {
  auto opened = store::Store::open(directory);
  if (!opened) throw std::runtime_error("cannot open the store: " + opened.error().debug());
  return std::move(opened).value();
}

}  // namespace

WatchedTest::WatchedTest() : store(open_store(temp.path() / "data")), folder(temp.path() / "Scans") {
  std::filesystem::create_directory(folder);
  // Filing and moving into "Filed" act only inside the folders the account watches.
  auto watched = store::update_settings(store, account, [this](model::Settings& settings) {
    settings.watched_folders = {watched_folder()};
  });
  if (!watched) throw std::runtime_error("cannot store the settings: " + watched.error().debug());
}

void WatchedTest::write(const std::filesystem::path& path, std::size_t bytes, std::uint64_t modified_seconds) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(bytes, 'x');
  set_modified(path, modified_seconds);
}

void WatchedTest::set_modified(const std::filesystem::path& path, std::uint64_t seconds) {
  // Access and modification time get the same whole second, so a modification time read back in
  // nanoseconds ends in nine zeros.
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

watched::Polled WatchedTest::poll(std::chrono::nanoseconds now) { return poll(now, {watched_folder()}); }

watched::Polled WatchedTest::poll(std::chrono::nanoseconds now, const std::vector<watched::WatchedFolder>& folders) {
  clock = now;
  auto polled = watch.poll(store, account, folders, now);
  if (!polled) ADD_FAILURE() << "scan failed: " << polled.error().debug();
  return polled ? std::move(*polled) : watched::Polled{};
}

model::WatchedFile WatchedTest::offer(const std::string& name, std::size_t bytes) {
  write(folder / name, bytes, start_seconds + 10);
  // The first pass sees the file and the second, 3 s later, finds it settled and offers it. Each
  // call therefore moves `clock` on by 5 s: from 0 s, one offer ends at 5 s and a second at 10 s.
  poll(clock + 2s);
  const watched::Polled polled = poll(clock + 3s);
  for (const auto& file : polled.files) {
    if (file.file_name == name) return file;
  }
  ADD_FAILURE() << name << " was not offered";
  return {};
}

std::vector<model::WatchedFile> WatchedTest::records() const {
  auto listed = store.watched_files(account);
  if (!listed) ADD_FAILURE() << "cannot list: " << listed.error().debug();
  return listed ? std::move(*listed) : std::vector<model::WatchedFile>{};
}

model::WatchedFile WatchedTest::record(const std::string& id) const {
  auto found = store.watched_file(account, id);
  if (!found) ADD_FAILURE() << "no record " << id;
  return found ? std::move(*found) : model::WatchedFile{};
}

std::vector<std::string> names(const std::vector<model::WatchedFile>& files) {
  std::vector<std::string> result;
  for (const auto& file : files) result.push_back(file.file_name);
  return result;
}

}  // namespace watched_test
