// The fault of a keyring that is there but locked (an automatic login, or the
// user locked it): the real Secret Service layer against gnome-keyring in a
// D-Bus session of its own (see with_secret_service.sh), whose login
// collection these tests lock, restart locked and unlock as the desktop
// would.

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "app/app/process.h"
#include "app/network/credential.h"
#include "app/network/test_seam.h"
#include "app/worker/fixture.h"
#include "app/worker/policy.h"
#include "platform/keychain/keychain.h"

namespace worker_test {
namespace {

using model::QueueState;

// The password with_secret_service.sh gives the login keyring.
constexpr const char* keyring_password = "corvanta-test";
constexpr const char* login_collection = "/org/freedesktop/secrets/collection/login";

// One call to the keyring daemon; the text of the failure, empty on success.
std::string call(GDBusConnection* bus, const char* interface, const char* method, GVariant* arguments,
                 GVariant** answer = nullptr) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                interface, method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 10'000,
                                                nullptr, &error);
  if (reply == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    return text;
  }
  if (answer != nullptr) {
    *answer = reply;
  } else {
    g_variant_unref(reply);
  }
  return {};
}

class LockedKeyring : public WorkerTest {
 protected:
  LockedKeyring() {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus_ == nullptr) {
      ADD_FAILURE() << "no session bus: " << error->message;
      g_error_free(error);
    }
  }
  ~LockedKeyring() override {
    if (bus_ != nullptr) g_object_unref(bus_);
  }
  // Whatever a test left, the next finds the keyring open and the memory
  // keychain in place.
  void TearDown() override {
    if (bus_ != nullptr && login_locked() == true) unlock();
    if (with_memory_) network::testing::set_overrides(*with_memory_);
  }

  // The fake's token, kept by the real layer in the login collection.
  void keep_token_in_the_keyring() {
    with_memory_ = network::testing::overrides().value();
    network::testing::Overrides real = *with_memory_;
    real.keychain = nullptr;
    network::testing::set_overrides(real);
    auto saved = network::credential(account_);
    ASSERT_TRUE(saved) << saved.error().debug();
    ASSERT_TRUE(saved->set_password("t0ken-for-tests"));
  }

  // Locking needs no password, as a screen lock or the user's own menu does.
  void lock() {
    const char* paths[] = {login_collection};
    EXPECT_EQ(call(bus_, "org.freedesktop.Secret.Service", "Lock",
                   g_variant_new("(@ao)", g_variant_new_objv(paths, 1))),
              "");
  }

  // What the desktop's unlock dialog does with the typed password; the
  // daemon's own interface for it, so that no prompt is involved.
  void unlock() {
    GVariant* opened = nullptr;
    ASSERT_EQ(call(bus_, "org.freedesktop.Secret.Service", "OpenSession",
                   g_variant_new("(sv)", "plain", g_variant_new_string("")), &opened),
              "");
    const gchar* session = nullptr;
    g_variant_get(opened, "(v&o)", nullptr, &session);
    const std::string session_path = session;
    g_variant_unref(opened);
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session_path.c_str(), g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, keyring_password, std::strlen(keyring_password), 1),
        "text/plain");
    EXPECT_EQ(call(bus_, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                   g_variant_new("(o@(oayays))", login_collection, secret)),
              "");
  }

  // Whether the login collection is locked now; none when it cannot be told.
  std::optional<bool> login_locked() {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.secrets", login_collection, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), nullptr, G_DBUS_CALL_FLAGS_NONE,
        10'000, nullptr, &error);
    if (reply == nullptr) {
      g_error_free(error);
      return std::nullopt;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool locked = g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return locked;
  }

  // A new daemon in place of the running one, as at login: it loads the
  // login keyring from its file and leaves it locked.
  void restart_daemon_locked() {
    app_test::Process daemon({"/usr/bin/gnome-keyring-daemon", "--replace", "--components=secrets"}, {});
    ASSERT_EQ(daemon.wait_exit(), 0) << daemon.output();
    for (int waited = 0; login_locked() != true && waited < 600; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(login_locked(), true);
    // This process's session belongs to the daemon that went.
    secret_service_disconnect();
  }

  GDBusConnection* bus_ = nullptr;
  std::optional<network::testing::Overrides> with_memory_;
};

TEST_F(LockedKeyring, HoldsTheQueueWithOneNoticeWithoutAskingAndUploadsOnceUnlocked) {
  model::QueueItem item = queue(2 * part + 1);
  start_answers({.parts = {1, 2, 3}});
  complete_answers(session_uuid);
  // The keyring locks while the last part travels, so that the completion
  // finds it locked with every part already stored.
  fake_.on("PUT", "/parts/3", [&](const test_support::LoggedRequest& request) {
    lock();
    return fake_.store_object(request);
  });
  ASSERT_NO_FATAL_FAILURE(keep_token_in_the_keyring());
  auto worker = make_worker();

  // Each pass finds the item locked: no prompt is waited for (the session
  // has a prompter that cannot show), and a locked item is no missing
  // sign-in: the item goes back to the queue, keeping its upload.
  for (int pass = 0; pass < 3; ++pass) {
    worker.pass();
    const model::QueueItem waiting = stored(item);
    EXPECT_EQ(waiting.state, QueueState::Queued);
    EXPECT_EQ(waiting.error, "The secure credential store is unavailable");
    EXPECT_EQ(waiting.attempts, 0u);
    EXPECT_TRUE(waiting.session.has_value());
    now_ += worker::longest_keychain_wait;
  }
  EXPECT_EQ(notices_, (std::vector<Notice>{{"Uploads are waiting",
                                            "The keyring that holds your sign-in can't be reached yet. They upload by "
                                            "themselves once it can."}}));
  EXPECT_TRUE(received("POST", "/api/v1/uploads/" + session_uuid + "/complete").empty());

  unlock();
  worker.pass();
  const model::QueueItem done = stored(item);
  EXPECT_EQ(done.state, QueueState::Completed);
  EXPECT_EQ(done.attempts, 0u);
  std::string sent;
  for (int n = 1; n <= 3; ++n) sent += fake_.object("/parts/" + std::to_string(n)).value_or("<missing>");
  EXPECT_TRUE(sent == pattern(2 * part + 1)) << "the uploaded bytes differ from the file";
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(received("PUT", "/parts/" + std::to_string(n)).size(), 1u) << "part " << n;
  EXPECT_EQ(notices_.size(), 1u);
}

TEST_F(LockedKeyring, AKeyringLockedAtLoginIsWaitedForNotTakenForASignedOutUser) {
  model::QueueItem item = queue(part);
  start_answers({.url = fake_.storage_url("/whole")});
  complete_answers(session_uuid);
  ASSERT_NO_FATAL_FAILURE(keep_token_in_the_keyring());
  restart_daemon_locked();

  // The daemon shows no item of a collection locked since it was loaded:
  // the layer says locked, not missing, and asks nobody to unlock it.
  auto read = platform::keychain::secret_service().read({"com.corvanta.desktop", account_.id()});
  ASSERT_FALSE(read.ok()) << (read->has_value() ? "found" : "reported missing");
  EXPECT_TRUE(platform::keychain::is_locked(read.error())) << read.error().debug();
  auto token = network::token(account_);
  ASSERT_FALSE(token.ok());
  EXPECT_TRUE(network::credential_store_unreachable(token.error())) << token.error().debug();

  auto worker = make_worker();
  for (int pass = 0; pass < 2; ++pass) {
    worker.pass();
    const model::QueueItem waiting = stored(item);
    EXPECT_EQ(waiting.state, QueueState::Queued);
    EXPECT_EQ(waiting.error, "The secure credential store is unavailable");
    EXPECT_EQ(waiting.attempts, 0u);
    now_ += worker::longest_keychain_wait;
  }
  EXPECT_EQ(notices_, (std::vector<Notice>{{"Uploads are waiting",
                                            "The keyring that holds your sign-in can't be reached yet. They upload by "
                                            "themselves once it can."}}));
  EXPECT_TRUE(fake_.requests().empty()) << "nothing is sent without the token";
  EXPECT_EQ(login_locked(), true);

  unlock();
  worker.pass();
  EXPECT_EQ(stored(item).state, QueueState::Completed);
  EXPECT_EQ(notices_.size(), 1u);
}

TEST_F(LockedKeyring, ASignOutAsksTheKeyringToOpenAndWithoutAnAnswerKeepsTheToken) {
  ASSERT_NO_FATAL_FAILURE(keep_token_in_the_keyring());
  const platform::keychain::ItemName name{"com.corvanta.desktop", account_.id()};
  auto& keychain = platform::keychain::secret_service();

  // Locked by hand, and locked since it was loaded (its items hidden): the
  // unlock asked for gets no answer here, where no prompt can show, and the
  // read says locked rather than missing.
  for (bool restarted : {false, true}) {
    if (restarted) {
      restart_daemon_locked();
    } else {
      lock();
    }
    auto read = keychain.read_unlocking(name);
    ASSERT_FALSE(read.ok()) << restarted << (read->has_value() ? " found" : " reported missing");
    EXPECT_TRUE(platform::keychain::is_locked(read.error())) << read.error().debug();
    EXPECT_EQ(login_locked(), true);
    unlock();
    read = keychain.read_unlocking(name);
    ASSERT_TRUE(read.ok()) << read.error().debug();
    EXPECT_EQ(read->value_or(""), "t0ken-for-tests");
  }
}

}  // namespace
}  // namespace worker_test
