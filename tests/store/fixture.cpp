/*
 * Builds the sample records and opens the store that the store tests share. The record builders
 * use fixed values apart from their arguments, so a test can call one again with the same
 * arguments to get the expected value. They only fill in fields: the paths are plain text and no
 * file is created at them.
 */
#include "fixture.h"

#include <stdexcept>

namespace store_test {

model::Destination client_files() {
  model::Destination destination;
  destination.client_uuid = "2f1c5a7e-8d4b-4c1e-9a3f-6b2d8e7c1f40";
  destination.client_name = "Harlow & Sons";
  destination.folder_name = "Files";
  destination.destination = "root";
  return destination;
}

// Source, spool path and file name all derive from the id, so items with different ids differ in
// each of them.
model::QueueItem queued(const std::string& id, const std::string& account) {
  model::QueueItem item;
  item.id = id;
  item.account = account;
  item.source = "/home/ana/Documents/" + id + ".pdf";
  item.spool = "/home/ana/.local/share/corvanta/spool/" + account + "/" + id;
  item.file_name = id + ".pdf";
  item.file_size = 48'213;
  item.content_type = "application/pdf";
  item.checksum = "n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=";
  item.destination = client_files();
  return item;
}

model::EditSession editing_session(const std::string& id, const std::string& account) {
  model::EditSession session;
  session.id = id;
  session.account = account;
  session.file_uuid = "7d3e9b21-4c5a-4f8e-b1d2-0a9c8e7f6b54";
  session.file_name = "organizer.xlsx";
  session.local_path = "/home/ana/.local/share/corvanta/editing/" + id + "/organizer.xlsx";
  session.base_version = 3;
  session.synced_checksum = "n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=";
  // Starts from the top-level destination and overrides the folder fields, so the client stays the
  // same as in queued items.
  session.copy_to = client_files();
  session.copy_to.folder_uuid = "c0ffee00-1234-4abc-8def-0123456789ab";
  session.copy_to.folder_name = "2024 Return";
  session.copy_to.destination = "folder";
  return session;
}

model::WatchedFile found_pdf(const std::string& id, const std::string& account, const std::filesystem::path& path) {
  model::WatchedFile file;
  file.id = id;
  file.account = account;
  file.path = path;
  file.file_name = path.filename().string();
  file.file_size = 91'004;
  file.modified = 1'700'000'000'123'456'789;
  file.detected_at = 1'700'000'005;
  return file;
}

store::Store open_store(const std::filesystem::path& directory) {
  auto opened = store::Store::open(directory);
  // Throwing works here because the fixture opens its store in a member initializer, where a gtest
  // ASSERT cannot be used.
  if (!opened) throw std::runtime_error("cannot open store: " + opened.error().debug());
  return std::move(opened).value();
}

}  // namespace store_test
