// The edit road through the whole program: a workspace file opened for
// editing from the page, its copy changed as an editor changes it, the
// change settled and uploaded as the file's next version, and the edit back
// to editing with that version saved. Also an edit opened while the data
// folder was reached through a link, taken up by a start that reaches the
// folder by its own path once the link is gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "app/app/process.h"
#include "editing/sessions.h"
#include "model/account.h"
#include "model/destination.h"
#include "model/json.h"
#include "store/store.h"
#include "support/fake_workspace.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "testbed/config.h"
#include "testbed/file_keychain.h"
#include "testbed/testbed_run.h"
#include "testbed/web_driver.h"

namespace {

using namespace std::chrono_literals;
using model::EditSession;
using model::EditState;
using test_support::read_file;

constexpr const char* file_uuid = "5b7e2c1a-9d3f-4e6b-8a2c-1f0e9d8c7b6a";
constexpr const char* client_uuid = "2f1c5a7e-8d4b-4c1e-9a3f-6b2d8e7c1f40";
constexpr std::uint32_t opened_version = 3;
constexpr const char* changed = "version 4, with my changes";

// Saves `content` as many editors do: a new file renamed over the copy.
void save_as_an_editor(const std::filesystem::path& copy, const std::string& content) {
  auto written = copy.parent_path() / ".~saving";
  std::ofstream(written, std::ios::binary | std::ios::trunc) << content;
  std::filesystem::rename(written, copy);
}

class EditRoadTest : public ::testing::Test {
 protected:
  EditRoadTest() : bed_(temp_.path(), fake_, /*automation=*/true) {
    // A version upload is named by its item's id; its whole file goes to an
    // address of its own, and its completion answers the next version.
    fake_.on("POST", std::string("/api/v1/files/") + file_uuid + "/uploads", [this](const auto& request) {
      const auto id = nlohmann::json::parse(request.body)["operation_uuid"].template get<std::string>();
      const nlohmann::json completed = {{"data",
                                         {{"uuid", id},
                                          {"status", "completed"},
                                          {"file", {{"web_url", "https://workspace.test/f/" + id},
                                                    {"version", opened_version + 1}}}}}};
      fake_.on("POST", "/api/v1/uploads/" + id + "/complete", test_support::Reply{.body = completed.dump()});
      const nlohmann::json started = {
          {"data",
           {{"uuid", id}, {"status", "pending"}, {"transport", {{"url", fake_.storage_url("/objects/" + id)}}}}}};
      return test_support::Reply{.status = 201, .body = started.dump()};
    });
  }

  // Signs Ada in through `store`.
  void sign_in(const store::Store& store) {
    ASSERT_TRUE(store.set("active_account", std::optional<model::Account>(account_)).ok());
    testbed::FileKeychain keychain(temp_.path() / "keychain.json");
    ASSERT_TRUE(keychain.write({"com.corvanta.desktop", account_.id()}, "token-of-ada").ok());
  }

  // The Client's top level, where the file lives.
  static model::Destination destination() {
    model::Destination destination;
    destination.client_uuid = client_uuid;
    destination.destination = "root";
    return destination;
  }

  // Waits until the edit's next version has landed: answers the session
  // then, or none when it never did.
  std::optional<EditSession> landed(const store::Store& store, const std::string& edit_id) {
    const auto guard = std::chrono::steady_clock::now() + 60s;  // only stops a hung run
    while (std::chrono::steady_clock::now() < guard) {
      auto now = store.edit(account_.id(), edit_id);
      if (now && now->saved_version) return *now;
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }

  // The changed copy reached the workspace once, as the version after the
  // one opened, and the edit `saved` is back to editing with it saved.
  void expect_next_version(const EditSession& saved) const {
    std::vector<std::uint32_t> started_against;
    std::optional<std::string> uploaded;
    for (const auto& request : fake_.requests()) {
      if (request.method == "POST" && request.path == std::string("/api/v1/files/") + file_uuid + "/uploads") {
        started_against.push_back(nlohmann::json::parse(request.body)["base_version"].get<std::uint32_t>());
      }
      if (request.method == "PUT" && request.path.starts_with("/objects/")) uploaded = fake_.object(request.path);
    }
    EXPECT_EQ(started_against, std::vector<std::uint32_t>{opened_version});
    EXPECT_EQ(uploaded, changed);
    EXPECT_EQ(saved.state, EditState::Editing);
    EXPECT_EQ(saved.saved_version, opened_version + 1);
    EXPECT_EQ(saved.base_version, opened_version + 1);
    EXPECT_FALSE(saved.pending_item);
  }

  test_support::TempDir temp_;
  test_support::FakeWorkspace fake_;
  testbed::TestbedRun bed_;
  const model::Account account_{fake_.origin(), "8d3f7a52-5c61-4c4e-9f0a-1b2c3d4e5f60", "tenant-1", "Ada",
                                "Acme Accounting"};
};

// Sends `arguments[0]` as one message to the program and keeps its outcome
// in `window.outcome`.
constexpr const char* send_script = R"(
  window.outcome = null;
  window.webkit.messageHandlers.corvanta.postMessage(arguments[0]).then(
    (reply) => { window.outcome = { answered: reply }; },
    (error) => { window.outcome = { failed: String(error && error.message ? error.message : error) }; });
  return true;
)";

TEST_F(EditRoadTest, AFileOpenedForEditingAndChangedReachesTheWorkspaceAsItsNextVersion) {
  const nlohmann::json offered = {{"data",
                                   {{"name", "Budget.xlsx"},
                                    {"version", opened_version},
                                    {"download_url", fake_.storage_url("/downloads/budget")}}}};
  fake_.on("GET", std::string("/api/v1/files/") + file_uuid + "/edit", test_support::Reply{.body = offered.dump()});
  fake_.on("GET", "/downloads/budget",
           test_support::Reply{.body = "version 3", .content_type = "application/octet-stream"});
  auto store = store::Store::open(bed_.data_folder());
  ASSERT_TRUE(store.ok());
  sign_in(*store);
  auto environment = bed_.environment();
  environment.erase("CORVANTA_TRACE_PAGE");
  {
    testbed::WebDriver driver(testbed::program(), {"--automation"}, environment, testbed::browser_name);
    ASSERT_TRUE(driver.wait_for("return document.body !== null && document.body.innerText.includes(arguments[0]);",
                                nlohmann::json::array({account_.workspace_name}), 120s));
    const nlohmann::json open = {
        {"command", "open_for_editing"},
        {"args", {{"file", file_uuid}, {"destination", nlohmann::json::parse(*model::to_json(destination()))}}}};
    driver.run(send_script, nlohmann::json::array({open.dump()}));
    ASSERT_EQ(driver.wait_for("return window.outcome;"), nlohmann::json({{"answered", "null"}}))
        << driver.driver_output();

    const auto opened = bed_.opened();
    ASSERT_EQ(opened.size(), 1u) << "the copy is handed to its app";
    const std::filesystem::path copy = opened.front();
    EXPECT_EQ(read_file(copy), "version 3");
    auto edits = store->edits(account_.id());
    ASSERT_TRUE(edits.ok() && edits->size() == 1u);
    const EditSession session = edits->front();
    EXPECT_EQ(session.state, EditState::Editing);

    save_as_an_editor(copy, changed);
    const auto saved = landed(*store, session.id);
    ASSERT_TRUE(saved) << "the change never landed\n" << driver.driver_output();
    expect_next_version(*saved);
    EXPECT_EQ(read_file(copy), changed) << "the copy stays open for more changes";
    driver.end();
  }
  bed_.end_programs();
}

TEST_F(EditRoadTest, AChangeMadeThroughALinkSinceRemovedReachesTheWorkspaceAsItsNextVersion) {
  const auto data_home = bed_.data_folder().parent_path();
  const auto linked_home = temp_.path() / "linked-data";
  std::filesystem::create_directories(data_home);
  std::filesystem::create_directory_symlink(data_home, linked_home);
  EditSession session;
  {
    auto store = store::Store::open(linked_home / bed_.data_folder().filename());
    ASSERT_TRUE(store.ok());
    sign_in(*store);
    auto begun = editing::begin(*store, account_.id(), file_uuid, "Budget.xlsx", opened_version, destination());
    ASSERT_TRUE(begun.ok()) << begun.error().debug();
    std::filesystem::create_directories(begun->local_path.parent_path());
    std::ofstream(begun->local_path) << "version 3";
    auto opened = editing::opened(*store, account_.id(), begun->id);
    ASSERT_TRUE(opened.ok()) << opened.error().debug();
    session = *opened;
    // Saved, then the program quit before the change had settled.
    save_as_an_editor(session.local_path, changed);
  }
  std::filesystem::remove(linked_home);

  app_test::Process program({testbed::program(), "--background"}, bed_.environment());
  auto store = store::Store::open(bed_.data_folder());
  ASSERT_TRUE(store.ok());
  const auto saved = landed(*store, session.id);
  ASSERT_TRUE(saved) << "the change never landed\n" << program.output();
  expect_next_version(*saved);
  EXPECT_EQ(saved->local_path, session.local_path) << "the stored path is kept as it was";

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(), 0) << program.output();
  bed_.end_programs();
}

}  // namespace
