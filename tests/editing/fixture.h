#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/destination.h"
#include "model/edit_session.h"
#include "open_files/open_files.h"
#include "store/store.h"
#include "support/temp_dir.h"

namespace editing_test {

// An open-file probe that answers what it is told and counts its calls.
struct FakeOpenFiles : open_files::OpenFiles {
  open_files::Presence answer = open_files::Presence::Closed;
  int calls = 0;
  open_files::Presence presence(const std::filesystem::path&) override {
    ++calls;
    return answer;
  }
};

// The store in `directory`; throws where it cannot be opened.
store::Store open_store(const std::filesystem::path& directory);

// What the editing module reports while this lives, each as its text, " | "
// and its first cause.
class Reported {
 public:
  Reported();
  ~Reported();
  Reported(const Reported&) = delete;
  Reported& operator=(const Reported&) = delete;

  std::vector<std::string> lines;
};

class EditingTest : public ::testing::Test {
 protected:
  EditingTest();

  // The folder a workspace file lives in.
  static model::Destination folder();
  // A session past its download: begin, the copy written, opened.
  model::EditSession open_copy(const std::string& file_name = "Budget.xlsx", const std::string& content = "v1",
                                 std::uint32_t version = 3);
  // An open session whose folder cannot be set aside: its name is too long to
  // take the ".removing" extension. The copy holds `content`, as synced.
  model::EditSession unmovable_copy(const std::string& content = "v1");
  // The stored session, or none when its row is gone.
  std::optional<model::EditSession> stored(const model::EditSession& session) const;
  // Writes a session row as it is, whatever it holds.
  void put(const model::EditSession& session) const;
  std::size_t queued() const;
  std::size_t spool_files() const;

  static void write(const std::filesystem::path& path, const std::string& content);
  // Sets the modification time to whole seconds since the epoch.
  static void set_modified(const std::filesystem::path& path, std::int64_t seconds);

  test_support::TempDir dir_;
  store::Store store_;
  const std::string account_ = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
};

}  // namespace editing_test
