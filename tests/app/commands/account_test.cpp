/*
 * Checks the sign_out and sign_in commands through a fake host. A sign-out reads the account's
 * token from the keychain, asks the workspace to end the session, then clears the store, the
 * signed-in account and the token, and announces the change. The tests stop it at each of these
 * steps and look at what is left, as a device must not end up half signed out. Two of them let a
 * new sign-in land during the request, and it has to outlive the sign-out. The fixture's account
 * is signed in and stored but has no token until a test writes one.
 */
#include "app/commands/account.h"

#include <gtest/gtest.h>

#include <functional>

#include "fake_host.h"
#include "store/raw_database.h"
#include "support/fake_workspace.h"

// Named, not anonymous: the folder's test files are compiled together.
namespace account_test {

using commands::Reply;
using commands_test::FakeHost;
using test_support::FakeWorkspace;

using commands_test::changed;

class SignOutTest : public ::testing::Test {
 protected:
  SignOutTest() {
    account_ = commands_test::account(fake_.origin());
    host_.sign_in(account_);
    EXPECT_TRUE(host_.store().set("active_account", std::optional<model::Account>(account_)).ok());
  }

  // False for an absent token and for a keychain that cannot be read, so the keychain has to be
  // open when this is asked.
  bool keeps_token() {
    auto token = fake_.keychain().read({"com.corvanta.desktop", account_.id()});
    return token.ok() && token->has_value();
  }
  // An absent setting and a stored null both come out as no account. A failed read does too, but
  // it fails the test as well.
  std::optional<model::Account> stored_account() {
    auto stored = host_.store().setting<std::optional<model::Account>>("active_account");
    EXPECT_TRUE(stored.ok());
    return stored.ok() && stored->has_value() ? **stored : std::nullopt;
  }

  FakeWorkspace fake_;
  FakeHost host_;
  model::Account account_;
};

TEST_F(SignOutTest, AnswersOfTheWorkspaceDecideWhetherThisDeviceSignsOut) {
  struct Case {
    int status;
    std::string body;
    std::optional<std::string> failure;
  };
  // Any body will do with a 200, even one that is not JSON. A 401 also signs the device out, as
  // the workspace no longer accepts the token and there is no session left to end. Other refusals
  // leave the session possibly alive, so the user is asked to retry.
  const Case cases[] = {
      {204, "", std::nullopt},
      {200, "", std::nullopt},
      {200, "not json", std::nullopt},
      {401, R"({"error":"expired"})", std::nullopt},
      {500, "{}", "Sign out failed. Retry to disconnect this device"},
      {403, "{}", "Sign out failed. Retry to disconnect this device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Set up again for each case, because a case that signs out clears the account, the setting
    // and the token, and leaves an event behind.
    host_.sign_in(account_);
    ASSERT_TRUE(host_.store().set("active_account", std::optional<model::Account>(account_)).ok());
    ASSERT_TRUE(fake_.keychain().write({"com.corvanta.desktop", account_.id()}, "tok-1").ok());
    host_.desktop_.events.clear();
    fake_.on("POST", "/api/v1/auth/logout", test_support::Reply{.status = c.status, .body = c.body});

    const Reply reply = host_.call("sign_out");
    if (c.failure) {
      EXPECT_EQ(reply, Reply::failure(*c.failure));
      // All the places that hold the sign-in are checked, so a retry still has the token it needs.
      EXPECT_EQ(host_.signed_in(), account_);
      EXPECT_EQ(stored_account(), account_);
      EXPECT_TRUE(keeps_token());
      EXPECT_TRUE(host_.desktop_.changed_events().empty());
    } else {
      EXPECT_EQ(reply, Reply::null());
      EXPECT_EQ(host_.signed_in(), std::nullopt);
      EXPECT_EQ(stored_account(), std::nullopt);
      EXPECT_FALSE(keeps_token());
      EXPECT_EQ(host_.desktop_.changed_events(), changed);
    }
    // The requests of earlier cases are still in the list, so only the last one belongs to this
    // case.
    const auto sent = fake_.requests().back();
    EXPECT_EQ(sent.path, "/api/v1/auth/logout");
    EXPECT_EQ(sent.header("authorization"), "Bearer tok-1");
  }
}

TEST_F(SignOutTest, WithoutATokenNoRequestIsSentAndTheDeviceSignsOut) {
  // No token was written, so there is no session to end at the workspace and the local part is
  // done alone.
  EXPECT_EQ(host_.call("sign_out"), Reply::null());
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_EQ(host_.signed_in(), std::nullopt);
  EXPECT_EQ(stored_account(), std::nullopt);
  EXPECT_EQ(host_.desktop_.changed_events(), changed);
}

TEST_F(SignOutTest, WithoutAnAnswerNothingIsCleared) {
  ASSERT_TRUE(fake_.keychain().write({"com.corvanta.desktop", account_.id()}, "tok-1").ok());
  // The connection is dropped before the answer arrives, so the 200 does not count. Unlike a
  // refusal, this gets the message about the connection.
  fake_.on("POST", "/api/v1/auth/logout", test_support::Reply{.status = 200, .body = "{}", .drop = true});
  EXPECT_EQ(host_.call("sign_out"), Reply::failure("Sign out failed. Check your connection and retry"));
  EXPECT_EQ(host_.signed_in(), account_);
  EXPECT_TRUE(keeps_token());
}

TEST_F(SignOutTest, AnAccountThatSignsInWhileTheWorkspaceIsAskedStaysSignedIn) {
  ASSERT_TRUE(fake_.keychain().write({"com.corvanta.desktop", account_.id()}, "tok-1").ok());
  // A different user at the same workspace, so the two accounts have separate keychain items and
  // the old token can go while the new one stays.
  const model::Account next = commands_test::account(fake_.origin(), "user-2");
  fake_.on("POST", "/api/v1/auth/logout", [&](const test_support::LoggedRequest&) {
    // The browser's sign-in lands, with its own writes, while this waits.
    auto turn = host_.sign_in_turn();
    EXPECT_TRUE(fake_.keychain().write({"com.corvanta.desktop", next.id()}, "tok-2").ok());
    EXPECT_TRUE(host_.store().set("active_account", std::optional<model::Account>(next)).ok());
    host_.sign_in(next);
    return test_support::Reply{.status = 204};
  });
  EXPECT_EQ(host_.call("sign_out"), Reply::null());
  EXPECT_EQ(host_.signed_in(), next);
  EXPECT_EQ(stored_account(), next);
  // Keeping the new sign-in must not mean skipping the cleanup: tok-1 belongs to user-1's item and
  // still has to be deleted.
  EXPECT_FALSE(keeps_token()) << "the account signed out loses its token";
  auto kept = fake_.keychain().read({"com.corvanta.desktop", next.id()});
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(*kept, std::optional<std::string>("tok-2"));
  EXPECT_EQ(host_.desktop_.changed_events(), changed);
}

TEST_F(SignOutTest, TheSameAccountSigningInAnewWhileTheWorkspaceIsAskedStaysSignedIn) {
  ASSERT_TRUE(fake_.keychain().write({"com.corvanta.desktop", account_.id()}, "tok-1").ok());
  fake_.on("POST", "/api/v1/auth/logout", [&](const test_support::LoggedRequest&) {
    // Kept until the handler returns, so one turn covers the keychain, the store and the signed-in
    // account.
    auto turn = host_.sign_in_turn();
    // The same account means the same keychain item, so tok-2 replaces tok-1. Comparing accounts
    // after the request would show no change, and the sign-out would delete the new token.
    EXPECT_TRUE(fake_.keychain().write({"com.corvanta.desktop", account_.id()}, "tok-2").ok());
    EXPECT_TRUE(host_.store().set("active_account", std::optional<model::Account>(account_)).ok());
    host_.sign_in(account_);
    return test_support::Reply{.status = 204};
  });
  EXPECT_EQ(host_.call("sign_out"), Reply::null());
  EXPECT_EQ(host_.signed_in(), account_);
  EXPECT_EQ(stored_account(), account_);
  auto kept = fake_.keychain().read({"com.corvanta.desktop", account_.id()});
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(*kept, std::optional<std::string>("tok-2"));
  ASSERT_EQ(fake_.requests().size(), 1u);
  // The one request carried the token read before the new sign-in landed, so the session ended is
  // the old one.
  EXPECT_EQ(fake_.requests()[0].header("authorization"), "Bearer tok-1");
}

TEST_F(SignOutTest, AKeychainThatCannotBeReadChangesNothing) {
  ASSERT_TRUE(fake_.keychain().write({"com.corvanta.desktop", account_.id()}, "tok-1").ok());
  fake_.on("POST", "/api/v1/auth/logout", test_support::Reply{.status = 204});
  struct Case {
    std::function<void(test_support::MemoryKeychain&)> arrange;
    const char* answer;
  };
  const Case cases[] = {
      {[](auto& keychain) { keychain.set_locked(true, true); },
       "Sign out failed. Unlock the keyring that holds your sign-in, then retry"},
      {[](auto& keychain) { keychain.set_unreachable(true); }, "The secure credential store is unavailable"},
  };
  for (const auto& c : cases) {
    c.arrange(fake_.keychain());
    EXPECT_EQ(host_.call("sign_out"), Reply::failure(c.answer));
    // Undone before the checks, since keeps_token would answer false for a keychain that is still
    // locked or unreachable.
    fake_.keychain().set_locked(false);
    fake_.keychain().set_unreachable(false);
    EXPECT_EQ(host_.signed_in(), account_) << c.answer;
    EXPECT_EQ(stored_account(), account_) << c.answer;
    EXPECT_TRUE(keeps_token()) << c.answer;
  }
  // The token is read first, so a failure there comes before the workspace hears anything, even
  // though an answer to the logout was ready.
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_TRUE(host_.desktop_.changed_events().empty());
  // Only the locked case asked to unlock; a prompt is no use when the keychain cannot be reached.
  // The sign-out below brings the count to 2.
  EXPECT_EQ(fake_.keychain().unlock_prompts(), 1);

  // A keyring that opens when asked lets the sign-out through.
  fake_.keychain().set_locked(true);
  EXPECT_EQ(host_.call("sign_out"), Reply::null());
  EXPECT_EQ(fake_.keychain().unlock_prompts(), 2);
  EXPECT_EQ(host_.signed_in(), std::nullopt);
  EXPECT_FALSE(keeps_token());
  ASSERT_EQ(fake_.requests().size(), 1u);
  EXPECT_EQ(fake_.requests()[0].header("authorization"), "Bearer tok-1");
}

TEST_F(SignOutTest, AStoreThatCannotBeWrittenKeepsTheAccountSignedIn) {
  ASSERT_TRUE(fake_.keychain().write({"com.corvanta.desktop", account_.id()}, "tok-1").ok());
  fake_.on("POST", "/api/v1/auth/logout", test_support::Reply{.status = 204});
  // The account's row was inserted by the fixture, so clearing it is an update and the trigger
  // aborts it. The trigger's own text does not appear in the command's answer.
  store_test::RawDatabase(host_.temp.path() / "data")
      .exec("CREATE TRIGGER refused BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  EXPECT_EQ(host_.call("sign_out"), Reply::failure("Queue storage is unavailable"));
  EXPECT_EQ(host_.signed_in(), account_);
  EXPECT_EQ(stored_account(), account_);
  // The workspace has already answered 204, but the token stays when the store refuses, so the
  // keychain must not be left cleared ahead of the store.
  EXPECT_TRUE(keeps_token());
  EXPECT_TRUE(host_.desktop_.changed_events().empty());
}

TEST_F(SignOutTest, NobodySignedInAnswersSignInToContinue) {
  host_.clear_account();
  // Settled before the workspace is involved, hence no request.
  EXPECT_EQ(host_.call("sign_out"), Reply::failure("Sign in to continue"));
  EXPECT_TRUE(fake_.requests().empty());
}

TEST(SignInTest, StartsABrowserSignInWhateverTheAccountIsAndChecksItsArgument) {
  FakeHost host;
  EXPECT_EQ(host.call("sign_in", {{"origin", " acme.example "}}), Reply::null());
  host.sign_in(commands_test::account());
  EXPECT_EQ(host.call("sign_in", {{"origin", "https://b.example"}}), Reply::null());
  // A null is not a string, so the command fails before the host is asked. The list below
  // therefore has two entries, and the first keeps its blanks, as the command passes the text on
  // untrimmed.
  EXPECT_FALSE(host.call("sign_in", {{"origin", nullptr}}).ok());
  EXPECT_EQ(host.sign_ins, (std::vector<std::string>{" acme.example ", "https://b.example"}));
}

}  // namespace account_test
