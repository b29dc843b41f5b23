/*
 * Checks what the records do beyond their JSON form: the fields a destination gives to an upload,
 * the account id, and the two changes that put an uploading item back in the queue. The queue item
 * tests copy the item first, set in the copy just the fields that should change, and compare the
 * two items as a whole, so an unexpected change elsewhere shows up too.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "model/account.h"
#include "model/destination.h"
#include "model/error.h"
#include "model/queue_item.h"
#include "model/uuid.h"

using model::Account;
using model::Destination;
using model::QueueItem;
using model::QueueState;

namespace {

// folder_uuid is present even when unset, as null, while unset task and request item uuids are
// left out. Client, folder and job names do not appear.
TEST(DestinationTest, UploadFieldsCarryOnlyTheKindAndTheUuids) {
  Destination root{"c", "Acme", std::nullopt, "Files", "root", {}, {}, {}, {}};
  EXPECT_EQ(root.upload_fields().dump(), R"({"destination":"root","folder_uuid":null})");

  Destination filed{"c", "Acme", "f", "Returns", "folder", "t", "Job", "r", "W-2"};
  EXPECT_EQ(filed.upload_fields().dump(),
            R"({"destination":"folder","folder_uuid":"f","request_item_uuid":"r","task_uuid":"t"})");

  Destination job_only{"c", "Acme", std::nullopt, "Files", "uploads", "t", "Job", {}, {}};
  EXPECT_EQ(job_only.upload_fields().dump(), R"({"destination":"uploads","folder_uuid":null,"task_uuid":"t"})");
}

TEST(AccountTest, IdHashesOriginTenantAndUser) {
  // Digests from `printf '%s' TEXT | sha256sum`.
  Account account{"https://acme.corvanta.com", "4f9d2c1e-8b3a-4e6f-9a1d-2c7b5e8f0a13", "tenant-7", "Ann", "Acme"};
  EXPECT_EQ(account.id(), "34426b341fd1857d7b7e7fc6b7f4adc9b5f0432b6903bf0166cef0cb8b24d0a9");
  // The copies below are made after this, so they share the cleared origin and differ from account
  // only in the field each one changes.
  account.origin.clear();
  EXPECT_EQ(account.id(), "60de197166a3ddec25f6a767c6e00486e028709e9a3f39abeeb78c8436e2f12a");

  Account upper = account;
  upper.user_uuid = "4F9D2C1E-8B3A-4E6F-9A1D-2C7B5E8F0A13";
  Account swapped = account;
  // Both values are still present after the swap, so a different id shows that it matters which
  // field holds which.
  std::swap(swapped.tenant_id, swapped.user_uuid);
  Account renamed = account;
  renamed.name = "Someone else";
  for (const auto& a : {account, upper, swapped}) {
    std::string id = a.id();
    EXPECT_EQ(id.size(), 64u);
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
  }
  // The case of the uuid counts: the same digits in upper case give another id. The display name
  // below has no influence.
  EXPECT_NE(upper.id(), account.id());
  EXPECT_NE(swapped.id(), account.id());
  EXPECT_EQ(renamed.id(), account.id());
}

// Gives real values to the fields that the two transitions change and to many they must keep, so
// that both a missed reset and a wrong one are visible.
QueueItem uploading_item() {
  QueueItem item;
  item.id = "0b9e7c1a-2f3d-4e5a-8b6c-7d8e9f0a1b2c";
  item.operation_uuid = "7c6b5a49-3827-4165-9e8d-7f6a5b4c3d2e";
  item.account = "acct";
  item.source = "/home/ann/big.pdf";
  item.spool = "/spool/x";
  item.file_name = "big.pdf";
  item.file_size = 5242881;
  item.part_checksums = {"p1", "p2"};
  item.destination = Destination{"c", "Acme", "f", "Returns", "folder", {}, {}, {}, {}};
  item.state = QueueState::Uploading;
  item.session = "session-1";
  item.parts = {{1, "e1"}, {2, "e2"}};
  item.web_url = "https://acme.corvanta.com/f";
  item.error = "The connection failed. Check your internet connection and retry";
  item.attempts = 3;
  item.retry_at = 1699999990;
  item.version_of = model::VersionTarget{"file", "c", 4, "edit"};
  return item;
}

// retry_at becomes the given time plus 60 seconds, replacing the older value. The operation,
// session, parts and the count of 3 attempts are kept.
TEST(QueueItemTest, WaitForTwoFactorParksTheItemForAMinute) {
  QueueItem item = uploading_item();
  QueueItem expected = item;
  item.wait_for_two_factor(1700000000);
  expected.state = QueueState::Queued;
  expected.retry_at = 1700000060;
  expected.error = model::Error::two_factor_setup_required().text();
  EXPECT_EQ(item, expected);
  // The expected error came from the same function as the item's, so the length is a separate
  // check on the wording.
  EXPECT_EQ(item.error->size(), 101u);
}

// Session and parts are dropped, and attempts, retry_at and error are reset, while the spool,
// checksums, destination and version target stay.
TEST(QueueItemTest, RestartExpiredUploadStartsANewOperation) {
  QueueItem item = uploading_item();
  QueueItem expected = item;
  item.restart_expired_upload();
  ASSERT_TRUE(item.operation_uuid.has_value());
  EXPECT_NE(item.operation_uuid, expected.operation_uuid);
  EXPECT_NE(*item.operation_uuid, item.id);
  EXPECT_TRUE(model::is_uuid(*item.operation_uuid));
  // The new key cannot be known in advance. It is checked on its own above and then copied, so the
  // final comparison covers the other fields.
  expected.operation_uuid = item.operation_uuid;
  expected.session.reset();
  expected.parts.clear();
  expected.state = QueueState::Queued;
  expected.attempts = 0;
  expected.retry_at = 0;
  expected.error.reset();
  EXPECT_EQ(item, expected);

  // An item that never had an operation key gets one of its own too.
  QueueItem fresh = uploading_item();
  fresh.operation_uuid.reset();
  fresh.restart_expired_upload();
  ASSERT_TRUE(fresh.operation_uuid.has_value());
  EXPECT_NE(*fresh.operation_uuid, fresh.id);
}

}  // namespace
