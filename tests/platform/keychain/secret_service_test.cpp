// Runs against a real Secret Service; see with_secret_service.sh.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "app/network/credential.h"
#include "platform/keychain/keychain.h"

namespace {

using platform::keychain::ItemName;

// libsecret's own switch to its file backend; the keychain must ignore it.
const bool file_backend_requested = setenv("SECRET_BACKEND", "file", 1) == 0;

// What another program finds in the Secret Service under these attributes.
std::string looked_up_elsewhere(const ItemName& name) {
  // This process has SECRET_BACKEND set to file, so it is removed for secret-tool, which would
  // otherwise follow it too. Both names enter the shell command unquoted and must therefore be
  // plain words.
  std::string command =
      "env -u SECRET_BACKEND secret-tool lookup service " + name.service + " account " + name.account;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "<secret-tool did not start>";
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

TEST(SecretServiceTest, StoresReplacesReadsAndDeletesAToken) {
  auto& keychain = platform::keychain::secret_service();
  auto reachable = keychain.reachable();
  ASSERT_TRUE(reachable.ok()) << "no Secret Service in this session: " << reachable.error().causes().front();

  const ItemName name{"com.corvanta.desktop", std::string(64, 'a')};
  // Same service, different account: the checks on this item show that replacing or removing one
  // leaves its neighbour alone.
  const ItemName other{"com.corvanta.desktop", std::string(64, 'b')};
  auto absent = keychain.read(name);
  // An absent item is a successful read with an empty value, not an error.
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());

  ASSERT_TRUE(keychain.write(name, "tok-1").ok());
  ASSERT_TRUE(keychain.write(other, "tok-other").ok());
  ASSERT_TRUE(keychain.write(name, "tok-2").ok());
  EXPECT_EQ(keychain.read(name)->value_or(""), "tok-2");
  // Had the switch not been set, the lookup below would not show that the keychain ignores it.
  ASSERT_TRUE(file_backend_requested);
  EXPECT_EQ(looked_up_elsewhere(name), "tok-2") << "the secret must live in the Secret Service, not a file";
  EXPECT_EQ(keychain.read(other)->value_or(""), "tok-other");

  auto removed = keychain.remove(name);
  ASSERT_TRUE(removed.ok());
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(keychain.read(name)->has_value());
  EXPECT_EQ(keychain.read(other)->value_or(""), "tok-other");
  // Removing an absent item succeeds too, but answers false.
  EXPECT_FALSE(*keychain.remove(name));
  // This also clears the last item, so the next run again finds nothing under these names.
  EXPECT_TRUE(*keychain.remove(other));
}

TEST(SecretServiceTest, TheWorkspaceTokenLivesUnderTheAccountId) {
  model::Account account;
  account.origin = "https://acme.corvanta.com";
  account.tenant_id = "t-1";
  account.user_uuid = "u-1";
  auto entry = network::credential(account);
  ASSERT_TRUE(entry.ok()) << entry.error().text();
  ASSERT_TRUE(entry->set_password("bearer-1").ok());

  // Written through the credential but read by its literal service and account names, so a change
  // to either name fails here; tokens already stored would no longer be found under a new one.
  auto stored = platform::keychain::secret_service().read({"com.corvanta.desktop", account.id()});
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->value_or(""), "bearer-1");
  EXPECT_EQ(network::token(account).ok() ? *network::token(account) : "", "bearer-1");

  ASSERT_TRUE(*entry->remove());
  auto gone = network::token(account);
  ASSERT_FALSE(gone.ok());
  // A token that is not there is reported as a rejected sign-in, not as an empty token.
  EXPECT_TRUE(gone.error().is(model::Error::Kind::SignInRejected));
}

}  // namespace
