/*
 * Signs a test host in to a fake workspace and reads back what the host's desktop recorded. The
 * constructor fills in the account first, because its id keys the keychain entry that holds the
 * token.
 */
#include "fixture.h"

namespace commands_test {

CommandsTest::CommandsTest() {
  account_.origin = fake_.origin();
  account_.user_uuid = "8d3f7a52-5c61-4c4e-9f0a-1b2c3d4e5f60";
  account_.tenant_id = "tenant-1";
  account_.name = "Ada";
  account_.workspace_name = "Acme";
  EXPECT_TRUE(fake_.keychain().write({"com.corvanta.desktop", account_.id()}, "tok-123").ok());
  host_.sign_in(account_);
}

std::size_t CommandsTest::changed_events() {
  std::size_t count = 0;
  // Events with another name are left out, so tests can compare the count exactly.
  for (const auto& event : host_.desktop_.changed_events()) count += event.event == "desktop:changed" ? 1 : 0;
  return count;
}

std::vector<std::filesystem::path> CommandsTest::opened_files() {
  std::lock_guard lock(host_.desktop_.mutex);
  return host_.desktop_.opened_files;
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
