/*
 * Checks how single values are kept in the settings table: each is written as JSON under its key
 * and decoded as the type the caller asks for. A read ends in one of three ways: a value, none, or
 * a Json error when the payload does not fit the type. The tests use a RawDatabase on the same
 * file to see the exact text written and to plant payloads that the store must refuse.
 */
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "fixture.h"
#include "model/account.h"
#include "model/settings.h"
#include "raw_database.h"

namespace store_test {
namespace {

namespace fs = std::filesystem;
using model::Account;
using model::Error;
using model::Settings;
using SettingValuesTest = StoreTest;
using ActiveAccount = std::optional<Account>;

const Account ana{"https://app.corvanta.com", "5b0e2c7a-1d4f-4e8b-9c6a-3f2e1d0c9b8a", "tenant-42", "Ana Ruiz",
                  "Ruiz Tax"};

// Results are compared with a value from another call of this function, so it has to return the
// same settings each time. That is why the time is a fixed number and not the clock.
Settings some_settings() {
  Settings settings;
  settings.autostart = true;
  settings.recent_clients.push_back(client_files());
  settings.watched_folders.push_back({"/home/ana/Documents/Corvanta Print", 1'700'000'000, std::set<std::string>{"a.pdf"}});
  return settings;
}

// A key that was never set is a successful read holding none, not an error, whatever type is asked
// for.
TEST_F(SettingValuesTest, AbsentKeysReadAsNone) {
  EXPECT_EQ(store_.setting<ActiveAccount>("active_account").value(), std::nullopt);
  EXPECT_EQ(store_.setting<Settings>("settings:abc").value(), std::nullopt);
  EXPECT_EQ(store_.setting<std::string>("device_id").value(), std::nullopt);
  EXPECT_EQ(store_.setting<fs::path>("last_pick_folder").value(), std::nullopt);
  EXPECT_EQ(store_.setting<bool>("close_hint_shown").value(), std::nullopt);
}

TEST_F(SettingValuesTest, ValuesAreWrittenAsTheirJsonAndReadBack) {
  RawDatabase raw(directory());
  // The key is pasted into the statement, so this works only for keys without a single quote.
  auto payload = [&raw](const std::string& key) { return raw.text("SELECT payload FROM settings WHERE key = '" + key + "'"); };

  ASSERT_TRUE(store_.set("close_hint_shown", false).ok());
  // The second write replaces the first, so the payload below is "true" and the key still has one
  // value.
  ASSERT_TRUE(store_.set("close_hint_shown", true).ok());
  EXPECT_EQ(payload("close_hint_shown"), "true");
  EXPECT_EQ(store_.setting<bool>("close_hint_shown").value(), true);

  const std::string device = "0f8e2c44-6b1a-4d3e-9f7c-5a2b1c0d9e8f";
  ASSERT_TRUE(store_.set("device_id", device).ok());
  EXPECT_EQ(payload("device_id"), "\"" + device + "\"");
  EXPECT_EQ(store_.setting<std::string>("device_id").value(), device);

  const fs::path folder = "/home/ana/Tax \"2024\"";
  ASSERT_TRUE(store_.set("last_pick_folder", folder).ok());
  // The payload is the path as a JSON string: the quotes around 2024 gain a backslash, and the
  // whole gets quotes of its own.
  EXPECT_EQ(payload("last_pick_folder"), R"("/home/ana/Tax \"2024\"")");
  EXPECT_EQ(store_.setting<fs::path>("last_pick_folder").value(), folder);

  ASSERT_TRUE(store_.set("settings:abc", some_settings()).ok());
  EXPECT_EQ(payload("settings:abc"), model::to_json(some_settings()).value());
  EXPECT_EQ(store_.setting<Settings>("settings:abc").value(), some_settings());

  ASSERT_TRUE(store_.set("active_account", ActiveAccount(ana)).ok());
  EXPECT_EQ(store_.setting<ActiveAccount>("active_account").value(), ActiveAccount(ana));
}

// Signing out leaves the row in place with a JSON null. Readers get none for it, just as for a key
// that was never set.
TEST_F(SettingValuesTest, SignedOutAccountIsNullAndReadsAsNone) {
  RawDatabase raw(directory());
  ASSERT_TRUE(store_.set("active_account", ActiveAccount(ana)).ok());
  ASSERT_TRUE(store_.set("active_account", ActiveAccount()).ok());
  EXPECT_EQ(raw.text("SELECT payload FROM settings WHERE key = 'active_account'"), "null");
  EXPECT_EQ(store_.setting<ActiveAccount>("active_account").value(), std::nullopt);

  // JSON allows spaces around a value, so null has to be recognised by parsing and not by
  // comparing the text.
  raw.exec("UPDATE settings SET payload = ' null ' WHERE key = 'active_account'");
  EXPECT_EQ(store_.setting<ActiveAccount>("active_account").value(), std::nullopt);
}

TEST_F(SettingValuesTest, StoredValuesThatDoNotDecodeAreJson) {
  RawDatabase raw(directory());
  struct Case {
    const char* key;
    const char* payload;
    // The type to read is a template argument and differs from key to key, so each case carries
    // its own call.
    std::function<model::Error::Kind(const store::Store&)> read;
  };
  // A read that succeeds is reported as Invalid, which is not the expected Json. A payload that
  // decodes by mistake thus fails its case instead of passing unnoticed.
  auto kind_of = [](const auto& result) { return result.ok() ? Error::Kind::Invalid : result.error().kind(); };
  // The payloads miss in different ways: the wrong type ("yes" for a bool, 42 for a string), a
  // word cut short (tru), text after a complete value, an object with too few fields, and one
  // wrong field (tenant_id as a number) inside an object.
  const Case cases[] = {
      {"close_hint_shown", "'\"yes\"'", [&](const store::Store& s) { return kind_of(s.setting<bool>("close_hint_shown")); }},
      {"close_hint_shown", "'tru'", [&](const store::Store& s) { return kind_of(s.setting<bool>("close_hint_shown")); }},
      {"device_id", "'42'", [&](const store::Store& s) { return kind_of(s.setting<std::string>("device_id")); }},
      {"last_pick_folder", "'\"/a\" x'",
       [&](const store::Store& s) { return kind_of(s.setting<fs::path>("last_pick_folder")); }},
      {"settings:abc", "'{\"recent_clients\":[]}'",
       [&](const store::Store& s) { return kind_of(s.setting<Settings>("settings:abc")); }},
      {"active_account", "'{\"user_uuid\":\"u\",\"tenant_id\":7,\"name\":\"n\",\"workspace_name\":\"w\"}'",
       [&](const store::Store& s) { return kind_of(s.setting<ActiveAccount>("active_account")); }},
      {"active_account", "'\"signed-out\"'",
       [&](const store::Store& s) { return kind_of(s.setting<ActiveAccount>("active_account")); }},
  };
  for (const Case& c : cases) {
    // Some keys appear in two cases, so the row is replaced. A plain insert would fail the second
    // time.
    raw.exec(std::string("INSERT OR REPLACE INTO settings(key, payload) VALUES ('") + c.key + "', " + c.payload + ")");
    EXPECT_EQ(c.read(store_), Error::Kind::Json) << c.key << " " << c.payload;
  }
}

// A value is refused before anything is stored: a key with an earlier value keeps it, and a key
// without one still reads as none.
TEST_F(SettingValuesTest, ValuesThatCannotBeWrittenWriteNothing) {
  const fs::path kept = "/home/ana/Documents";
  ASSERT_TRUE(store_.set("last_pick_folder", kept).ok());
  auto refused = store_.set("last_pick_folder", fs::path("/home/ana/\xff\xfe"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), Error::Kind::Json);
  EXPECT_EQ(refused.error().causes().front(), "path contains invalid UTF-8 characters");
  EXPECT_EQ(store_.setting<fs::path>("last_pick_folder").value(), kept);

  Settings unwritable = some_settings();
  // The byte \xc3 opens a two-byte UTF-8 character and "(" cannot be its second byte. One such
  // path deep inside the settings is enough to refuse them all, although the first watched folder
  // is fine.
  unwritable.watched_folders.push_back({"/scans/\xc3(", 1'700'000'000, std::nullopt});
  auto not_written = store_.set("settings:abc", unwritable);
  ASSERT_FALSE(not_written.ok());
  EXPECT_EQ(not_written.error().kind(), Error::Kind::Json);
  EXPECT_EQ(store_.setting<Settings>("settings:abc").value(), std::nullopt);

  // These bytes are an overlong form, which UTF-8 forbids, so plain strings are checked as
  // strictly as paths.
  auto bad_text = store_.set("device_id", std::string("\xc0\xaf"));
  ASSERT_FALSE(bad_text.ok());
  EXPECT_EQ(bad_text.error().kind(), Error::Kind::Json);
  EXPECT_EQ(store_.setting<std::string>("device_id").value(), std::nullopt);
}

}  // namespace
}  // namespace store_test
