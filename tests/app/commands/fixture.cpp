#include "fixture.h"

#include <fstream>
#include <sstream>

namespace commands_test {

void CommandsTest::SetUp() {
  started_app();
  account_.origin = fake_.origin();
  account_.user_uuid = "8d3f7a52-5c61-4c4e-9f0a-1b2c3d4e5f60";
  account_.tenant_id = "tenant-1";
  account_.name = "Ada";
  account_.workspace_name = "Acme";
  ASSERT_TRUE(fake_.keychain().write({"com.corvanta.desktop", account_.id()}, "tok-123").ok());
  app_->state().set_account(account_);
}

std::string CommandsTest::failure_log() const {
  std::ifstream log(folders().logs / "corvanta.log");
  std::stringstream text;
  text << log.rdbuf();
  return text.str();
}

std::size_t CommandsTest::changed_events() {
  std::lock_guard lock(shell_.mutex);
  std::size_t count = 0;
  for (const auto& event : shell_.events) count += event.event == "desktop:changed" ? 1 : 0;
  return count;
}

model::Destination CommandsTest::folder_destination() {
  model::Destination destination;
  destination.client_uuid = client_uuid;
  destination.client_name = "Acme Ltd";
  destination.folder_uuid = folder_uuid;
  destination.folder_name = "2026";
  destination.destination = "folder";
  return destination;
}

}  // namespace commands_test
