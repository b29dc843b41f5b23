/*
 * Gives the editing tests a store in a temporary directory, and helpers that open copies, change
 * their files and rows, and read back what was stored, queued or spooled. Most setup failures
 * throw, so a test stops there rather than going on with half a setup.
 */
#include "fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "editing/reports.h"
#include "editing/sessions.h"

namespace editing_test {

store::Store open_store(const std::filesystem::path& directory) {
  auto store = store::Store::open(directory);
  if (!store) throw std::runtime_error(store.error().debug());
  return std::move(store).value();
}

// The handler keeps a pointer to this object, so the destructor must take it out again before
// `lines` is gone.
Reported::Reported() {
  editing::on_report([this](const model::Error& finding) {
    lines.push_back(finding.text() + " | " + finding.causes().at(0));
  });
}

Reported::~Reported() { editing::on_report(nullptr); }

// dir_ has to be constructed before store_, whose path is built from it.
EditingTest::EditingTest() : store_(open_store(dir_.path() / "data")) {}

model::Destination EditingTest::folder() {
  model::Destination destination;
  destination.client_uuid = "5d0e9c47-3b8a-4b7e-9a43-0c0f4b6e2a11";
  destination.client_name = "Harper & Sons";
  destination.folder_uuid = "7a1c2b3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
  destination.folder_name = "2024 Return";
  destination.destination = "folder";
  return destination;
}

model::EditSession EditingTest::open_copy(const std::string& file_name, const std::string& content,
                                            std::uint32_t version) {
  // Begin chooses the path and opened completes the session, so the content has to be written
  // between the two.
  auto begun = editing::begin(store_, account_, "0b6f3c2e-1d4a-4f5b-9c8d-7e6f5a4b3c2d", file_name, version, folder());
  if (!begun) throw std::runtime_error(begun.error().debug());
  write(begun->local_path, content);
  auto session = editing::opened(store_, account_, begun->id);
  if (!session) throw std::runtime_error(session.error().debug());
  return std::move(session).value();
}

model::EditSession EditingTest::unmovable_copy(const std::string& content) {
  auto session = open_copy("Budget.xlsx", content);
  // The copy lies only there: its session's own folder is gone.
  std::filesystem::remove_all(session.local_path.parent_path());
  // Common file systems allow 255 bytes in a name, so this folder can exist, but a name made by
  // adding more than five bytes to it can't.
  session.local_path = session.local_path.parent_path().parent_path() / std::string(250, 'f') / "Budget.xlsx";
  write(session.local_path, content);
  put(session);
  return session;
}

std::optional<model::EditSession> EditingTest::stored(const model::EditSession& session) const {
  auto row = store_.edit(session.account, session.id);
  if (!row) return std::nullopt;
  return std::move(row).value();
}

// Overwrites the row directly, which lets a test set up any state without the steps that normally
// lead to it.
void EditingTest::put(const model::EditSession& session) const {
  auto written = store_.put_edit(session.account, session.id, session);
  if (!written) throw std::runtime_error(written.error().debug());
}

std::size_t EditingTest::queued() const {
  auto items = store_.list(account_);
  if (!items) throw std::runtime_error(items.error().debug());
  return items->size();
}

std::size_t EditingTest::spool_files() const {
  auto folder = store_.spool_directory() / account_;
  // A missing folder counts as empty; the directory iterator would throw on it.
  if (!std::filesystem::exists(folder)) return 0;
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

void EditingTest::write(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the data is on file before a
  // following set_modified.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Must come after write, which would otherwise reset the modification time to the present.
void EditingTest::set_modified(const std::filesystem::path& path, std::int64_t seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat failed");
}

}  // namespace editing_test
