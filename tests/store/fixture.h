#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "model/edit_session.h"
#include "model/queue_item.h"
#include "model/watched_file.h"
#include "store/store.h"
#include "support/temp_dir.h"

namespace store_test {

// Small but complete records, as the program would store them.
model::Destination client_files();  // a Client's top level
model::QueueItem queued(const std::string& id, const std::string& account);
model::EditSession editing_session(const std::string& id, const std::string& account);
model::WatchedFile found_pdf(const std::string& id, const std::string& account, const std::filesystem::path& path);

// Opens a store; throws (failing the test) when it cannot.
store::Store open_store(const std::filesystem::path& directory);

// A store of its own in a fresh temporary folder.
class StoreTest : public ::testing::Test {
 protected:
  std::filesystem::path directory() const { return temp_.path() / "data"; }

  test_support::TempDir temp_;
  store::Store store_ = open_store(directory());
};

}  // namespace store_test
