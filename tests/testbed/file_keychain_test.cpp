// The testbed's keychain keeps a sign-in across restarts of the program.
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "testbed/file_keychain.h"

namespace {

using platform::keychain::ItemName;

TEST(FileKeychain, ASecretOutlivesTheKeychainThatWroteIt) {
  test_support::TempDir dir;
  const auto file = dir.path() / "keychain.json";
  const ItemName token{"com.corvanta.desktop", "https://workspace.test:1|tenant|user"};
  {
    testbed::FileKeychain first(file);
    ASSERT_TRUE(first.write(token, "secret-1"));
    ASSERT_TRUE(first.write({"other", "item"}, "kept"));
    // The same name a second time replaces the value; the read below must give "secret-2".
    ASSERT_TRUE(first.write(token, "secret-2"));
  }
  // A new object has nothing but the file to go by, as after a restart.
  testbed::FileKeychain second(file);
  auto read = second.read(token);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, std::optional<std::string>("secret-2"));
  EXPECT_EQ(second.remove(token).value(), true);
  // Removing an absent item is no error: it answers false and the file is not rewritten.
  EXPECT_EQ(second.remove(token).value(), false);
  EXPECT_EQ(testbed::FileKeychain(file).read(token).value(), std::nullopt);
  EXPECT_EQ(testbed::FileKeychain(file).read({"other", "item"}).value(), std::optional<std::string>("kept"));
}

TEST(FileKeychain, AnUnreadableFileIsAnErrorNotAnEmptyKeychain) {
  test_support::TempDir dir;
  const auto file = dir.path() / "keychain.json";
  std::ofstream(file) << "{ not json";
  testbed::FileKeychain keychain(file);
  EXPECT_FALSE(keychain.read({"s", "a"}));
  // A write loads the file first, so it fails on the same parse error and leaves the damaged file
  // as it was, instead of replacing it with a keychain of one item.
  EXPECT_FALSE(keychain.write({"s", "a"}, "x"));
}

}  // namespace
