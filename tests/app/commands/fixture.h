#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "model/account.h"
#include "model/destination.h"
#include "support/fake_workspace.h"

namespace commands_test {

inline const char* const unavailable = "This Client or folder is unavailable";
inline const char* const client_uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline const char* const folder_uuid = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// The commands' host over a real store and a recording desktop, signed in
// to the fake workspace with a token in its keychain.
class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest();

  const store::Store& store() { return host_.store(); }
  void sign_out() { host_.clear_account(); }
  std::size_t changed_events();
  std::vector<std::filesystem::path> opened_files();
  static model::Destination folder_destination();

  // Declared first: the host's pools finish before the fake goes.
  test_support::FakeWorkspace fake_;
  FakeHost host_;
  model::Account account_;
};

}  // namespace commands_test
