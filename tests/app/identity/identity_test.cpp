/*
 * Drives a desktop sign-in from begin, which opens a page and keeps a pending attempt, to the link
 * that comes back and is exchanged for a token at a fake workspace. A test calls start to get the
 * attempt's state, builds a link from it, and passes that to exchange, which returns the error, or
 * to complete_sign_in, which also logs it and tells the app. The fixture keeps the store, pending
 * attempt, clock and recorded callbacks, so they carry over from one call to the next within a
 * test. A new start is needed once an exchange has used the attempt up.
 */
#include "app/identity/identity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/identity/proof_key.h"
#include "app/network/client.h"
#include "support/fake_workspace.h"
#include "support/temp_dir.h"
#include "url/form.h"
#include "url/url.h"

namespace {

using namespace std::chrono_literals;
using test_support::FakeWorkspace;
using test_support::Reply;

const char* const from_the_app = "Start sign-in from the desktop app";
// Also the reply when the link's state is not that of the pending attempt, not only when the
// attempt is too old.
const char* const expired = "This sign-in request expired. Start again";
const char* const exchange_path = "/api/v1/auth/desktop/exchange";

class FakeOpener : public platform::opener::Opener {
 public:
  model::Status open(const std::string& uri) override {
    // The address is recorded before the failure is returned, so a test can read the page's values
    // even when opening it failed.
    opened.push_back(uri);
    if (fail) return model::Error::io("no browser");
    return {};
  }
  std::vector<std::string> opened;
  bool fail = false;
};

// The defaulted comparison lets a test compare a whole list of events at once, payloads included.
struct Event {
  std::string name;
  std::optional<std::string> payload;
  bool operator==(const Event&) const = default;
};

// What reaches the log: the text shown to the user and, apart from it, the causes behind it.
struct LoggedFailure {
  std::string label;
  std::string text;
  std::vector<std::string> causes;
};

class SignInTest : public ::testing::Test {
 protected:
  SignInTest() : store_(store::Store::open(directory_.path()).value()) {
    // The handler reads exchange_reply_ when a request comes in, so a test changes the answer by
    // assigning to it, without registering the path again.
    fake_.on("POST", exchange_path, [this](const test_support::LoggedRequest&) { return exchange_reply_; });
  }

  // Made anew for each call, while what it works on stays in the fixture; an attempt begun through
  // one context is completed through the next.
  identity::Context context() {
    return identity::Context{
        .store = store_,
        .pending = pending_,
        .set_account =
            [this](const model::Account& account, const std::function<model::Status()>& write) -> model::Status {
              // The write comes before the refusal, so an account that is refused has already been
              // stored. Only an account that passes both steps is counted in signed_in_.
              if (auto written = write(); !written) return written;
              if (refuse_account_) return model::Error::invalid("Sign in again");
              signed_in_.push_back(account);
              return {};
            },
        .emit_changed = [this] { events_.push_back({"desktop:changed", std::nullopt}); },
        .emit_sign_in_failed = [this](const std::string& text) { events_.push_back({"desktop:sign-in-failed", text}); },
        .log_failure =
            [this](const std::string& label, const model::Error& error) {
              failures_.push_back({label, error.text(), error.causes()});
            },
        .show = [this] { ++shows_; },
        .opener = opener_,
        .now = [this] { return now_; },
    };
  }

  // The state and code challenge of the sign-in page last opened.
  std::pair<std::string, std::string> page_values() {
    // Reads the last address that was opened, so at least one begin must have got as far as the
    // opener.
    auto page = url::parse(opener_.opened.back());
    EXPECT_TRUE(page);
    auto pairs = url::form_pairs(page->query.value_or(""));
    // Exactly two values, in this order. The verifier is not among them; the page gets only the
    // challenge made from it.
    EXPECT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, "state");
    EXPECT_EQ(pairs[1].first, "code_challenge");
    return {pairs[0].second, pairs[1].second};
  }

  // Leaves the attempt pending and returns its state, which a link has to carry to be accepted.
  std::string start() {
    EXPECT_TRUE(identity::begin(context(), fake_.origin()).ok());
    return page_values().first;
  }

  // Puts both values in as they are, without escaping, so callers pass plain text or text they
  // have escaped themselves.
  static std::string link(const std::string& code, const std::string& state) {
    return "corvanta-desktop://login/exchange?code=" + code + "&state=" + state;
  }

  std::optional<model::Account> active_account() {
    // Two layers of optional: the outer one is empty when nothing is stored under the key, the
    // inner one when a null is stored. Both come out as no account.
    auto stored = store_.setting<std::optional<model::Account>>("active_account");
    EXPECT_TRUE(stored.ok());
    return stored.ok() && *stored ? **stored : std::nullopt;
  }

  // Counts by path, because logout requests go to the same fake workspace and would otherwise be
  // included.
  std::size_t exchanges_sent() {
    auto requests = fake_.requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(),
                                                  [](const auto& r) { return r.path == exchange_path; }));
  }

  FakeWorkspace fake_;
  // Declared before store_, since members are built in this order and destroyed in reverse: the
  // directory exists when the store opens and outlives it.
  test_support::TempDir directory_;
  store::Store store_;
  identity::PendingSignIn pending_;
  FakeOpener opener_;
  // Moves only when a test moves it, so the age of an attempt is exact and no test has to wait.
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point{} + 1000h;
  // The account names another origin than the one the user typed, which must not be taken over,
  // and "extra" is a member the reader has to ignore.
  Reply exchange_reply_{.body = R"({"token":"tok-1","extra":[1],"account":{"origin":"https://evil.example",)"
                                R"("user_uuid":"u-1","tenant_id":"t-1","name":"Ada","workspace_name":"Acme"}})"};
  // Makes set_account refuse after its write has succeeded.
  bool refuse_account_ = false;
  std::vector<model::Account> signed_in_;
  std::vector<Event> events_;
  std::vector<LoggedFailure> failures_;
  int shows_ = 0;
};

TEST_F(SignInTest, CompletesEndToEndUnderTheTypedOrigin) {
  // Blanks around the address, capitals in the host and a slash at the end all have to go; the
  // checks below expect the plain origin.
  ASSERT_TRUE(identity::begin(context(), "  https://WORKSPACE.test:" + std::to_string(fake_.port()) + "/ ").ok());
  ASSERT_EQ(opener_.opened.size(), 1u);
  EXPECT_TRUE(opener_.opened[0].starts_with(fake_.origin() + "/desktop/connect?state="));
  auto [state, challenge] = page_values();
  EXPECT_EQ(state.size(), 64u);
  // 43 characters are what 32 bytes take in base64 without padding: 256 bits at 6 to a character,
  // rounded up. That is the length of a SHA-256 challenge.
  EXPECT_EQ(challenge.size(), 43u);
  ASSERT_TRUE(pending_.current());
  EXPECT_EQ(pending_.current()->origin, fake_.origin());

  // Here the state comes before the code, the other way round from link(). In form encoding %2B is
  // a plus and a plus is a blank, so the code sent on must be "one+time x".
  identity::complete_sign_in(context(), "corvanta-desktop://login/exchange?state=" + state + "&code=one%2Btime+x");
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(failures_.empty()) << failures_.front().text;

  auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& sent = requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.host, "workspace.test");
  // There is no token yet; the exchange is what brings one.
  EXPECT_FALSE(sent.header("authorization"));
  EXPECT_EQ(sent.header("accept"), "application/json");
  EXPECT_EQ(sent.header("content-type"), "application/json");
  auto body = nlohmann::json::parse(sent.body);
  // The verifier and device id cannot be known beforehand. They are read from the body and put
  // back into the expected text, so everything around them is still checked exactly.
  std::string verifier = body["code_verifier"];
  std::string device = body["device_id"];
  EXPECT_EQ(sent.body, R"({"code":"one+time x","code_verifier":")" + verifier + R"(","device_id":")" + device +
                           R"(","device_name":"Linux"})");
  // Ties the two halves together: the page was opened with the challenge of the verifier that is
  // sent now.
  EXPECT_EQ(identity::code_challenge(verifier), challenge);
  EXPECT_EQ(verifier.size(), 64u);
  // The state stands openly in the page's address, so it must not give away the verifier.
  EXPECT_NE(verifier, state);
  EXPECT_EQ(identity::device_id(store_).value(), device);

  // The origin is the typed one, while the other four values come from the answer.
  model::Account expected{fake_.origin(), "u-1", "t-1", "Ada", "Acme"};
  auto items = fake_.keychain().items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.begin()->first.first, "com.corvanta.desktop");
  // The token is filed under the account's id, which is how it is found again for this account.
  EXPECT_EQ(items.begin()->first.second, expected.id());
  EXPECT_EQ(items.begin()->second, "tok-1");
  EXPECT_EQ(active_account(), expected);
  EXPECT_EQ(signed_in_, std::vector<model::Account>{expected});
  EXPECT_EQ(events_, (std::vector<Event>{{"desktop:changed", std::nullopt}}));
  EXPECT_EQ(shows_, 1);
  EXPECT_FALSE(pending_.current());
}

TEST_F(SignInTest, ALinkOpenedAgainFindsNoAttempt) {
  std::string state = start();
  identity::complete_sign_in(context(), link("c", state));
  ASSERT_TRUE(failures_.empty());
  // The first link used the attempt up, so the same link now finds none. It is refused before
  // anything is sent, and the number of exchanges stays at one.
  identity::complete_sign_in(context(), link("c", state));

  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].label, "sign-in");
  EXPECT_EQ(failures_[0].text, from_the_app);
  EXPECT_EQ(events_.back(), (Event{"desktop:sign-in-failed", from_the_app}));
  EXPECT_EQ(exchanges_sent(), 1u);
  EXPECT_EQ(signed_in_.size(), 1u);
}

TEST_F(SignInTest, AnAttemptExpiresAfterThreeHundredWholeSeconds) {
  struct Case {
    std::chrono::steady_clock::duration age;
    bool completes;
  };
  // The age counts in whole seconds: 300.9 s is cut to 300 and still passes, 301 does not.
  const Case cases[] = {{300s + 900ms, true}, {301s, false}, {0s, true}, {3600s, false}};
  for (const auto& c : cases) {
    // Taken before start, whose attempt gets this same time because the clock stands still.
    const auto started = now_;
    std::string state = start();
    now_ = started + c.age;
    auto done = identity::exchange(context(), link("c", state));
    EXPECT_EQ(done.ok(), c.completes) << c.age.count();
    if (!c.completes) {
      EXPECT_EQ(done.error().text(), expired);
      // An attempt that is too old is refused but not removed; the next start replaces it.
      ASSERT_TRUE(pending_.current());
      EXPECT_EQ(pending_.current()->state, state);
    }
    now_ += 1h;
  }
  // Only the two cases that completed reached the workspace.
  EXPECT_EQ(exchanges_sent(), 2u);
}

TEST_F(SignInTest, AMalformedLinkLeavesTheAttemptPending) {
  std::string state = start();
  struct Case {
    std::string link;
    const char* text;
  };
  // Three replies, by how far the link gets. A wrong scheme, host or path, letter case included, a
  // fragment, a user part, or other than two values does not count as a link from the app. With
  // two values that are not one code and one state, as with code twice or "stat", the reply is to
  // start again. A state that is one character short, or has a blank added by %20, is well formed
  // but does not match.
  const Case cases[] = {
      {"not a link", from_the_app},
      {"corvanta-desktop://LOGIN/exchange?code=c&state=" + state, from_the_app},
      {"corvanta-desktop://login/Exchange?code=c&state=" + state, from_the_app},
      {"corvanta-desktop://login/exchange/?code=c&state=" + state, from_the_app},
      {"corvanta-desktop://login/?code=c&state=" + state, from_the_app},
      {"other-scheme://login/exchange?code=c&state=" + state, from_the_app},
      {"corvanta-desktop://login/exchange?code=c&state=" + state + "#", from_the_app},
      {"corvanta-desktop://user:pw@login/exchange?code=c&state=" + state, from_the_app},
      {"corvanta-desktop://login/exchange?code=c&state=" + state + "&extra=1", from_the_app},
      {"corvanta-desktop://login/exchange", from_the_app},
      {"corvanta-desktop://login/exchange?state=" + state, from_the_app},
      {"corvanta-desktop://login/exchange?code=c&code=" + state, "Start sign-in again"},
      {"corvanta-desktop://login/exchange?code=c&stat=" + state, "Start sign-in again"},
      {"corvanta-desktop://login/exchange?code=c&state=" + state.substr(1), expired},
      {"corvanta-desktop://login/exchange?code=c&state=" + state + "%20", expired},
  };
  // One attempt serves all the cases, as none of them may use it up.
  for (const auto& c : cases) {
    auto done = identity::exchange(context(), c.link);
    ASSERT_FALSE(done.ok()) << c.link;
    EXPECT_TRUE(done.error().is(model::Error::Kind::Invalid)) << c.link;
    EXPECT_EQ(done.error().text(), c.text) << c.link;
    ASSERT_TRUE(pending_.current()) << c.link;
    EXPECT_EQ(pending_.current()->state, state) << c.link;
  }
  EXPECT_EQ(exchanges_sent(), 0u);
  // Empty pairs between the ampersands are skipped, the order is free, and an empty code is passed
  // on to the workspace to judge. That it succeeds also shows the attempt came through the cases
  // above.
  EXPECT_TRUE(identity::exchange(context(), "corvanta-desktop://login/exchange?&state=" + state + "&&code=").ok());
}

TEST_F(SignInTest, ANewBeginReplacesTheEarlierAttempt) {
  std::string first = start();
  std::string second = start();
  // The earlier state no longer matches. Being refused leaves the second attempt in place, which
  // the next line completes.
  EXPECT_EQ(identity::exchange(context(), link("c", first)).error().text(), expired);
  EXPECT_TRUE(identity::exchange(context(), link("c", second)).ok());
}

TEST_F(SignInTest, AFailedExchangeUsesTheAttemptUpAndStoresNothing) {
  struct Case {
    Reply reply;
    model::Error::Kind kind;
    const char* text;
  };
  const char* const connection = "The connection failed. Check your internet connection and retry";
  // A status other than success decides the reply by itself and is named in it, even with a
  // dropped connection, and the redirect is not followed. With a success status the body has to
  // hold: a missing account, a token given twice, a token that is not a string or has a line break
  // in it, and an empty or cut-off body all read as a failed connection.
  const Case cases[] = {
      {Reply{.status = 401, .body = R"({"code":"two_factor_setup_required"})"}, model::Error::Kind::Api,
       "The server could not accept this request (401)"},
      {Reply{.status = 302, .headers = {{"Location", "/elsewhere"}}}, model::Error::Kind::Api,
       "The server could not accept this request (302)"},
      {Reply{.status = 401, .body = "{}", .drop = true}, model::Error::Kind::Api,
       "The server could not accept this request (401)"},
      {Reply{.status = 200, .body = R"({"token":"secret-token-value"})"}, model::Error::Kind::Network, connection},
      {Reply{.status = 200, .body = R"({"token":"secret-token-value","token":"x","account":{}})"},
       model::Error::Kind::Network, connection},
      {Reply{.status = 200, .body = R"({"token":["secret-token-value"],"account":null})"}, model::Error::Kind::Network,
       connection},
      {Reply{.status = 200,
             .body = R"({"token":"secret-token-value\r\nX: 1","account":{"user_uuid":"u","tenant_id":"t",)"
                     R"("name":"n","workspace_name":"w"}})"},
       model::Error::Kind::Network, connection},
      {Reply{.status = 204}, model::Error::Kind::Network, connection},
      {Reply{.status = 200, .body = "{}", .drop = true}, model::Error::Kind::Network, connection},
  };
  for (const auto& c : cases) {
    exchange_reply_ = c.reply;
    // Unlike a malformed link, a failed exchange uses its attempt up, so each case needs a new
    // one.
    std::string state = start();
    identity::complete_sign_in(context(), link("c", state));
    ASSERT_FALSE(failures_.empty());
    const auto& failure = failures_.back();
    EXPECT_EQ(failure.label, "sign-in");
    EXPECT_EQ(failure.text, c.text) << c.reply.body;
    // The causes go to the log, and several of these bodies hold a token that must not end up
    // there.
    for (const auto& cause : failure.causes) EXPECT_EQ(cause.find("secret-token-value"), std::string::npos) << cause;
    EXPECT_EQ(events_.back(), (Event{"desktop:sign-in-failed", c.text}));
    EXPECT_FALSE(pending_.current());
  }
  EXPECT_EQ(failures_.size(), std::size(cases));
  EXPECT_TRUE(fake_.keychain().items().empty());
  EXPECT_FALSE(active_account());
  EXPECT_TRUE(signed_in_.empty());
  EXPECT_EQ(shows_, 0);
}

TEST_F(SignInTest, AnExchangeAnswerPastTheLimitFailsAndItsLogLineNamesTheLimit) {
  // The padding alone is as long as the limit, so together with the body the answer goes past it.
  exchange_reply_.padding = network::answer_limit;
  identity::complete_sign_in(context(), link("c", start()));
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].text, "The connection failed. Check your internet connection and retry");
  ASSERT_FALSE(failures_[0].causes.empty());
  EXPECT_EQ(failures_[0].causes.front(), "the answer is larger than the limit of 16 MiB");
  EXPECT_TRUE(fake_.keychain().items().empty());
  EXPECT_FALSE(active_account());
}

TEST_F(SignInTest, AnAccountTextPastItsBoundIsRefusedBeforeAnythingIsStored) {
  // One character more than the bound of 1,024.
  const std::string too_long(1'025, 'x');
  // The refused answers below carry a token, which is given back through this path.
  fake_.on("POST", "/api/v1/auth/logout", Reply{.status = 204});
  for (const char* field : {"user_uuid", "tenant_id", "name", "workspace_name"}) {
    auto answer = nlohmann::json::parse(exchange_reply_.body);
    // One text at a time is too long, so each of the four has to be checked for the round to fail.
    answer["account"][field] = too_long;
    exchange_reply_.body = answer.dump();
    identity::complete_sign_in(context(), link("c", start()));
    ASSERT_FALSE(failures_.empty()) << field;
    EXPECT_EQ(failures_.back().text, "The connection failed. Check your internet connection and retry") << field;
    EXPECT_EQ(failures_.back().causes,
              std::vector<std::string>{"the answer holds a text longer than the limit of 1024 characters"})
        << field;
    // Puts the text exactly at its bound before the next round. The body carries over, so after
    // the fourth round all four texts are 1,024 long and the exchange below must accept them.
    answer["account"][field] = std::string(1'024, 'x');
    exchange_reply_.body = answer.dump();
  }
  EXPECT_EQ(failures_.size(), 4u);
  EXPECT_TRUE(fake_.keychain().items().empty());
  EXPECT_FALSE(active_account());
  EXPECT_TRUE(signed_in_.empty());

  // Every text at its bound.
  identity::complete_sign_in(context(), link("c", start()));
  // Still the four failures from the loop; the answer at the bound added none.
  EXPECT_EQ(failures_.size(), 4u);
  ASSERT_TRUE(active_account());
  EXPECT_EQ(active_account()->name, std::string(1'024, 'x'));
}

TEST_F(SignInTest, ATokenTheKeychainCannotKeepIsGivenBackAndNothingIsStored) {
  struct Case {
    std::function<void(test_support::MemoryKeychain&)> arrange;
    const char* text;
  };
  // Two replies: one for a store that cannot be reached, one for a store that is there but does
  // not save.
  const Case cases[] = {
      {[](auto& keychain) { keychain.set_unreachable(true); }, "The secure credential store is unavailable"},
      {[](auto& keychain) { keychain.set_writes_fail(true); }, "Your secure credential store could not save the sign-in"},
      // The keyring's own unlock prompt, dismissed.
      {[](auto& keychain) { keychain.set_locked(true, true); }, "Your secure credential store could not save the sign-in"},
  };
  fake_.on("POST", "/api/v1/auth/logout", Reply{.status = 204});
  for (const auto& c : cases) {
    std::string state = start();
    // The keychain is shared by the cases, so what an earlier one set is undone before the next is
    // arranged.
    fake_.keychain().set_unreachable(false);
    fake_.keychain().set_writes_fail(false);
    fake_.keychain().set_locked(false);
    c.arrange(fake_.keychain());
    auto done = identity::exchange(context(), link("c", state));
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().text(), c.text);
    // The last request must be the logout, carrying the token that could not be kept; otherwise it
    // would stay valid at the workspace with nobody holding it.
    const auto sent = fake_.requests().back();
    EXPECT_EQ(sent.method + " " + sent.path, "POST /api/v1/auth/logout") << c.text;
    EXPECT_EQ(sent.header("authorization"), "Bearer tok-1") << c.text;
  }
  EXPECT_FALSE(active_account());
  EXPECT_TRUE(signed_in_.empty());
  // exchange only returns its error; the event is sent by complete_sign_in, which this part does
  // not call.
  EXPECT_TRUE(events_.empty());

  // A token the workspace would not take back is named in the log line.
  fake_.on("POST", "/api/v1/auth/logout", Reply{.status = 500});
  // The last case left the keychain locked. Unlocking it makes the failing write the only reason.
  fake_.keychain().set_locked(false);
  fake_.keychain().set_writes_fail(true);
  identity::complete_sign_in(context(), link("c", start()));
  ASSERT_EQ(failures_.size(), 1u);
  // The user still sees the first error. The failed logout adds a cause to the log line and does
  // not replace the text.
  EXPECT_EQ(failures_[0].text, "Your secure credential store could not save the sign-in");
  ASSERT_EQ(failures_[0].causes.size(), 1u);
  EXPECT_NE(failures_[0].causes[0].find("could not be given back"), std::string::npos) << failures_[0].causes[0];
  EXPECT_EQ(failures_[0].causes[0].find("tok-1"), std::string::npos) << "the token stays out of the log";
}

TEST_F(SignInTest, ATokenIssuedWithAnAnswerThatIsRefusedIsGivenBack) {
  const std::string long_name(2'000, 'x');
  struct Case {
    std::string body;
    bool carries_token;
  };
  // The first three hold a token as a string and it has to be found, even when it follows the
  // account or the account is missing. In the last three the token is a number, the answer is an
  // array, or the text is not JSON, so there is nothing to give back.
  const Case cases[] = {
      {R"({"token":"tok-1","account":{"user_uuid":"u-1","tenant_id":"t-1","name":")" + long_name +
           R"(","workspace_name":"Acme"}})",
       true},
      {R"({"account":{"user_uuid":"u-1"},"token":"tok-1"})", true},
      {R"({"token":"tok-1"})", true},
      {R"({"token":7,"account":{}})", false},
      {R"(["tok-1"])", false},
      {"tok-1", false},
  };
  fake_.on("POST", "/api/v1/auth/logout", Reply{.status = 204});
  for (const auto& c : cases) {
    exchange_reply_.body = c.body;
    // Requests add up over the cases, so the count is taken relative to this one.
    const std::size_t sent_before = fake_.requests().size();
    auto done = identity::exchange(context(), link("c", start()));
    ASSERT_FALSE(done.ok()) << c.body;
    EXPECT_EQ(done.error().text(), "The connection failed. Check your internet connection and retry") << c.body;
    const auto sent = fake_.requests();
    // Two requests are the exchange and the logout; one is the exchange alone.
    ASSERT_EQ(sent.size(), sent_before + (c.carries_token ? 2 : 1)) << c.body;
    if (c.carries_token) {
      EXPECT_EQ(sent.back().method + " " + sent.back().path, "POST /api/v1/auth/logout") << c.body;
      EXPECT_EQ(sent.back().header("authorization"), "Bearer tok-1") << c.body;
    }
  }
  EXPECT_TRUE(fake_.keychain().items().empty());
  EXPECT_FALSE(active_account());
  EXPECT_TRUE(signed_in_.empty());

  // A token the workspace would not take back is named in the log line,
  // after the reason the answer was refused.
  fake_.on("POST", "/api/v1/auth/logout", Reply{.status = 500});
  // The answer with the name that is too long, which carries a token and gives a known reason to
  // look for.
  exchange_reply_.body = cases[0].body;
  identity::complete_sign_in(context(), link("c", start()));
  ASSERT_EQ(failures_.size(), 1u);
  ASSERT_EQ(failures_[0].causes.size(), 2u);
  EXPECT_EQ(failures_[0].causes[0], "the answer holds a text longer than the limit of 1024 characters");
  EXPECT_NE(failures_[0].causes[1].find("could not be given back"), std::string::npos) << failures_[0].causes[1];
  EXPECT_EQ(failures_[0].causes[1].find("tok-1"), std::string::npos) << "the token stays out of the log";
}

TEST_F(SignInTest, AnAccountTheStateRefusesStaysStoredForTheNextStart) {
  // The refusal comes from set_account, after the workspace has answered and the token was saved.
  refuse_account_ = true;
  std::string state = start();
  auto done = identity::exchange(context(), link("c", state));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().text(), "Sign in again");
  // Account and token both stay, unlike a token the keychain cannot keep, where nothing is stored.
  ASSERT_TRUE(active_account());
  EXPECT_EQ(active_account()->origin, fake_.origin());
  EXPECT_EQ(fake_.keychain().items().size(), 1u);
  EXPECT_TRUE(events_.empty());
}

TEST_F(SignInTest, BeginRefusesBadAddressesAndReportsABrowserThatDidNotOpen) {
  // An address without a scheme is not completed for the user, and one with http gets a reply of
  // its own.
  EXPECT_EQ(identity::begin(context(), "workspace.test").error().text(), "Enter a valid workspace URL");
  EXPECT_EQ(identity::begin(context(), "http://workspace.test").error().text(),
            "Use the HTTPS address of your workspace");
  // Both are refused before an attempt is made or a page opened.
  EXPECT_FALSE(pending_.current());
  EXPECT_TRUE(opener_.opened.empty());

  opener_.fail = true;
  auto begun = identity::begin(context(), fake_.origin());
  ASSERT_FALSE(begun.ok());
  EXPECT_EQ(begun.error().text(), "The sign-in page could not open");
  // The attempt is kept although the page did not open, and its state is the one in the address
  // handed to the opener.
  ASSERT_TRUE(pending_.current());
  EXPECT_EQ(pending_.current()->state, page_values().first);
}

TEST_F(SignInTest, TheDeviceIdIsMadeOnceAndKept) {
  auto first = identity::device_id(store_);
  ASSERT_TRUE(first.ok());
  // The usual length of a UUID: 32 hex digits and 4 hyphens.
  EXPECT_EQ(first->size(), 36u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef-"), std::string::npos);
  // Asking again returns the stored id and does not make a second one.
  EXPECT_EQ(identity::device_id(store_).value(), *first);
  EXPECT_EQ(store_.setting<std::string>("device_id").value(), *first);
}

// Two sign-ins finishing at once on a new installation must agree on one
// name for it, the one that stays stored.
TEST_F(SignInTest, FirstSignInsAtOnceShareOneDeviceId) {
  constexpr int racers = 8;
  std::vector<std::string> ids(racers);
  // Holds the threads until all eight are running, so that they ask for the id as nearly together
  // as possible.
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < racers; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < racers) std::this_thread::yield();
      auto id = identity::device_id(store_);
      // Each thread writes only its own element of a list that already has its full size, so no
      // lock is needed. A failure is stored as text that cannot equal an id, so the comparison
      // below fails and prints the reason.
      ids[i] = id ? *id : "failed: " + id.error().debug();
    });
  }
  for (auto& thread : threads) thread.join();
  const auto stored = store_.setting<std::string>("device_id");
  ASSERT_TRUE(stored.ok() && stored->has_value());
  // Comparing with the stored id, and not just with each other, catches a thread that returned an
  // id another one then overwrote.
  for (const auto& id : ids) EXPECT_EQ(id, **stored);
}

}  // namespace
