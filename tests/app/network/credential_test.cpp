#include "app/network/credential.h"

#include <gtest/gtest.h>

#include "app/network/test_seam.h"
#include "support/memory_keychain.h"

namespace {

class CredentialTest : public ::testing::Test {
 protected:
  CredentialTest() {
    account_.origin = "https://acme.corvanta.com";
    account_.user_uuid = "u-1";
    account_.tenant_id = "t-1";
    network::testing::Overrides overrides;
    overrides.keychain = &keychain_;
    network::testing::set_overrides(std::move(overrides));
  }
  ~CredentialTest() override { network::testing::set_overrides(std::nullopt); }

  test_support::MemoryKeychain keychain_;
  model::Account account_;
};

TEST_F(CredentialTest, TheItemIsNamedByServiceAndAccountId) {
  auto entry = network::credential(account_);
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry->name().service, "com.corvanta.desktop");
  EXPECT_EQ(entry->name().account, account_.id());
  EXPECT_EQ(entry->name().account.size(), 64u);
  EXPECT_TRUE(keychain_.items().empty()) << "making the entry must not write";

  ASSERT_TRUE(entry->set_password("tok-1").ok());
  auto token = network::token(account_);
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(*token, "tok-1");

  model::Account elsewhere = account_;
  elsewhere.origin = "https://other.corvanta.com";
  auto other = network::token(elsewhere);
  ASSERT_FALSE(other.ok());
  EXPECT_TRUE(other.error().is(model::Error::Kind::SignInRejected));

  ASSERT_TRUE(entry->remove().ok());
  EXPECT_TRUE(network::token(account_).error().is(model::Error::Kind::SignInRejected));
}

TEST_F(CredentialTest, AnUnreachableKeychainCannotMakeTheEntry) {
  keychain_.set_unreachable(true);
  auto entry = network::credential(account_);
  ASSERT_FALSE(entry.ok());
  EXPECT_TRUE(entry.error().is(model::Error::Kind::Invalid));
  EXPECT_EQ(entry.error().text(), "The secure credential store is unavailable");
  EXPECT_EQ(network::token(account_).error().text(), "The secure credential store is unavailable");
}

TEST(SendableTokenTest, OnlyVisibleAsciiTravelsInAHeader) {
  EXPECT_TRUE(network::sendable_token("abc.DEF-123_~+/="));
  EXPECT_FALSE(network::sendable_token(""));
  EXPECT_FALSE(network::sendable_token("a b"));
  EXPECT_FALSE(network::sendable_token("a\r\nb"));
  EXPECT_FALSE(network::sendable_token("\xC3\xA9"));
}

}  // namespace
