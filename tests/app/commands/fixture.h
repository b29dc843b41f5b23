#pragma once

#include <filesystem>
#include <string>

#include "app/app/app_fixture.h"
#include "model/account.h"
#include "model/destination.h"
#include "support/fake_workspace.h"

namespace commands_test {

inline const char* const unavailable = "This Client or folder is unavailable";
inline const char* const client_uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline const char* const folder_uuid = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// A started application over the fake shell, signed in to the fake
// workspace with a token in its keychain.
class CommandsTest : public app_test::AppFixture {
 protected:
  void SetUp() override;

  app::Application& app() { return *app_; }
  const store::Store& store() { return app_->state().store(); }
  void sign_out() { app_->state().set_account(std::nullopt); }
  // The lines of the failure log; empty when there is none.
  std::string failure_log() const;
  std::size_t changed_events();
  static model::Destination folder_destination();

  test_support::FakeWorkspace fake_;
  model::Account account_;
};

}  // namespace commands_test
