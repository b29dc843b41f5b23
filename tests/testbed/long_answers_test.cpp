// The whole program, signed in to a fake workspace that answers a Client
// search with a list of millions of empty rows, and a page that sends a
// message of a million empty objects: both are answered while the window
// goes on answering, not after the reads of minutes or hours that their
// shape once cost.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/account.h"
#include "store/store.h"
#include "support/fake_workspace.h"
#include "support/temp_dir.h"
#include "testbed/config.h"
#include "testbed/file_keychain.h"
#include "testbed/testbed_run.h"
#include "testbed/web_driver.h"

namespace {

using namespace std::chrono_literals;

// `count` empty objects as a JSON array.
std::string empty_rows(std::size_t count) {
  std::string text = "[";
  text.reserve(3 * count + 1);
  for (std::size_t n = 0; n < count; ++n) text += n == 0 ? "{}" : ",{}";
  return text + "]";
}

// Sends `arguments[0]` as one message to the program and keeps its outcome
// in `window.outcome`.
constexpr const char* send_script = R"(
  window.outcome = null;
  window.webkit.messageHandlers.corvanta.postMessage(arguments[0]).then(
    (reply) => { window.outcome = { answered: typeof reply }; },
    (error) => { window.outcome = { failed: String(error && error.message ? error.message : error) }; });
  return true;
)";

TEST(LongAnswers, AnAnswerAndAPageMessageOfManyEmptyObjectsAreAnsweredAtOnce) {
  test_support::TempDir temp;
  test_support::FakeWorkspace fake;
  // Just within what a transfer may bring (16 MiB).
  fake.on("GET", "/api/v1/clients/browse", test_support::Reply{.body = empty_rows(5'000'000)});
  testbed::TestbedRun bed(temp.path(), fake, /*automation=*/true);
  const model::Account account{fake.origin(), "8d3f7a52-5c61-4c4e-9f0a-1b2c3d4e5f60", "tenant-1", "Ada",
                               "Acme Accounting"};
  {
    auto store = store::Store::open(bed.data_folder());
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(store->set("active_account", std::optional<model::Account>(account)).ok());
    testbed::FileKeychain keychain(temp.path() / "keychain.json");
    ASSERT_TRUE(keychain.write({"com.corvanta.desktop", account.id()}, "token-of-ada").ok());
  }
  auto environment = bed.environment();
  environment.erase("CORVANTA_TRACE_PAGE");
  {
    testbed::WebDriver driver(testbed::program(), {"--automation"}, environment, testbed::browser_name);
    ASSERT_TRUE(driver.wait_for("return document.body !== null && document.body.innerText.includes(arguments[0]);",
                                nlohmann::json::array({account.workspace_name}), 120s));
    const auto outcome = [&driver](const nlohmann::json& message) {
      driver.run(send_script, nlohmann::json::array({message.dump()}));
      return driver.wait_for("return window.outcome;", nlohmann::json::array(), 60s).value_or(nullptr);
    };

    const nlohmann::json search = {{"command", "browse_clients"}, {"args", {{"query", "Birch"}, {"page", 1}}}};
    EXPECT_EQ(outcome(search),
              nlohmann::json({{"failed", "The connection failed. Check your internet connection and retry"}}));

    const nlohmann::json wide = {{"command", "snapshot"},
                                 {"args", {{"rows", nlohmann::json::parse(empty_rows(1'000'000))}}}};
    EXPECT_NE(outcome(wide), nullptr) << "the message was not answered";
    // The window answers as before: a short Snapshot comes as text.
    EXPECT_EQ(outcome({{"command", "snapshot"}, {"args", nlohmann::json::object()}}),
              nlohmann::json({{"answered", "string"}}));
    driver.end();
  }
  bed.end_programs();
}

}  // namespace
