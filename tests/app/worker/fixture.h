#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/worker/context.h"
#include "app/worker/pass.h"
#include "model/account.h"
#include "model/edit_session.h"
#include "model/queue_item.h"
#include "open_files/open_files.h"
#include "store/store.h"
#include "support/fake_workspace.h"
#include "support/temp_dir.h"

namespace worker_test {

inline constexpr const char* client_uuid = "2f1c5a7e-8d4b-4c1e-9a3f-6b2d8e7c1f40";
// The upload that the fake's answers name unless a test says otherwise.
inline const std::string session_uuid = "11111111-2222-4333-8444-555555555555";
inline constexpr std::uint64_t part = model::part_size;

struct Notice {
  std::string title;
  std::string body;
  bool operator==(const Notice&) const = default;
};

// An open-file probe for passes that never reach an edit.
struct NoOpenFiles : open_files::OpenFiles {
  open_files::Presence presence(const std::filesystem::path&) override { return open_files::Presence::Unsure; }
};

// Bytes that differ from part to part, so that a part sent from the wrong
// offset shows in its checksum.
std::string pattern(std::uint64_t size);

// What an answer of the workspace holds, written as an `Envelope`.
struct Answer {
  std::string uuid = session_uuid;
  std::string status = "pending";
  std::optional<std::string> url;
  // Part numbers with a PUT address of their own under "/parts/<n>".
  std::vector<int> parts;
  std::optional<std::string> web_url;
  std::optional<std::uint32_t> version;
  // Written as the "request_item" member when set.
  std::optional<std::string> request_item;
};

// A real store in a temporary folder, the fake workspace and object store,
// a signed-in account whose token is in the fake's keychain, and a context
// that records what the worker tells.
class WorkerTest : public ::testing::Test {
 protected:
  WorkerTest();

  // A file of `size` bytes captured into the spool and queued for the
  // Client's top level; the stored item.
  model::QueueItem queue(std::uint64_t size, const std::string& name = "Return.pdf");
  // A new version of a workspace file, queued by an edit that waits for it
  // (stored in the state saving).
  model::QueueItem queue_version(const std::string& file_uuid, const std::string& edit_id = "edit-1");
  model::QueueItem stored(const model::QueueItem& item) const;
  // Stores the item's copy under the path that a start would have given it
  // with the data folder reached through a link that is gone since; the
  // copy itself stays where it is.
  void spell_through_removed_link(model::QueueItem& item) const;
  model::EditSession edit(const std::string& edit_id) const;
  void save(const model::QueueItem& item) const;

  // The envelope of `answer` as JSON text.
  std::string envelope(const Answer& answer) const;
  // The start call of new files to the Client answers `answer`; completion
  // of its upload answers completed with a file.
  void start_answers(const Answer& answer);
  void complete_answers(const std::string& uuid, const std::string& web_url = "https://workspace.test/f/1");

  // The requests the fake received with this method whose path starts so.
  std::vector<test_support::LoggedRequest> received(const std::string& method, const std::string& path_prefix) const;

  worker::Worker make_worker();

  test_support::TempDir dir_;
  test_support::FakeWorkspace fake_;
  store::Store store_;
  model::Account account_;
  std::optional<model::Account> signed_in_;
  std::uint64_t now_ = 1'700'000'000;
  std::vector<Notice> notices_;
  int changed_ = 0;
  worker::Context context_;
  NoOpenFiles probe_;
};

}  // namespace worker_test
