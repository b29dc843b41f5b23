/*
 * Sets up the surroundings for running the worker inside the test process: a store on disk, a fake
 * workspace and a context whose callbacks lead back into the fixture. A test queues items through
 * the real spool and store, registers the fake's answers, runs a worker, then reads rows and
 * logged requests back. The callbacks read the fixture's members at each call, so a test steers
 * the worker by changing those members. Helpers report a failed store call as a test failure at
 * the spot.
 */
#include "app/worker/fixture.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/network/credential.h"
#include "editing/local_copy.h"
#include "spool/spool.h"

namespace worker_test {

// Steps a 32-bit generator once per byte from a fixed start, so the same size gives the same bytes
// in every run and a shorter pattern is the beginning of a longer one. A size of 0 gives an empty
// string.
std::string pattern(std::uint64_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 0x9E3779B9u;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // Takes the top eight bits because the low bits of such a generator repeat quickly: the lowest
    // byte has a period of at most 256 steps, which could make parts look alike.
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The store is opened inside dir_, which works because dir_ is declared, and so constructed,
// before store_.
WorkerTest::WorkerTest() : store_(store::Store::open(dir_.path() / "data").value()) {
  account_ = model::Account{.origin = fake_.origin(),
                            .user_uuid = "7d3f0c8e-2b1a-4e5f-9c6d-0a1b2c3d4e5f",
                            .tenant_id = "harlow",
                            .name = "Ana Ortiz",
                            .workspace_name = "Harlow & Sons"};
  // A separate copy, so a test can sign out by resetting it and still use account_ to find its
  // rows.
  signed_in_ = account_;
  auto credential = network::credential(account_);
  EXPECT_TRUE(credential && credential->set_password("t0ken-for-tests"));
  // Background jobs run on the spot here, so their effects are visible as soon as a pass returns;
  // a test that cares about the order replaces in_background.
  context_ = worker::Context{
      .account = [this]() -> model::Result<model::Account> {
        if (!signed_in_) return model::Error::invalid("Sign in to continue");
        return *signed_in_;
      },
      .notify = [this](const std::string& title, const std::string& body) { notices_.push_back({title, body}); },
      .changed = [this] { ++changed_; },
      .wall_clock = [this] { return now_; },
      .in_background = [](std::function<void()> job) { job(); },
  };
}

model::QueueItem WorkerTest::queue(std::uint64_t size, const std::string& name) {
  const auto source = dir_.path() / "source" / name;
  std::filesystem::create_directories(source.parent_path());
  // The stream is a temporary that closes at the end of the statement, so the whole file is on
  // disk before it is captured.
  std::ofstream(source, std::ios::binary) << pattern(size);
  auto item = spool::capture(store_, account_.id(), source);
  EXPECT_TRUE(item) << (item ? "" : item.error().debug());
  model::Destination destination;
  destination.client_uuid = client_uuid;
  destination.client_name = "Harlow & Sons";
  destination.folder_name = "Harlow & Sons";
  destination.destination = "root";
  item->destination = destination;
  // Capturing makes the copy and fills in the item; the row appears only with this insert, after
  // the destination is set.
  EXPECT_TRUE(store_.insert(*item));
  return *item;
}

// Turns an ordinary queued item into a version by swapping its destination for version_of. Item
// and edit name each other, through edit_id and pending_item, and both carry base version 3. The
// edit's local path is only recorded; no file is created there.
model::QueueItem WorkerTest::queue_version(const std::string& file_uuid, const std::string& edit_id) {
  model::QueueItem item = queue(10, "Budget.xlsx");
  item.destination.reset();
  item.version_of =
      model::VersionTarget{.file_uuid = file_uuid, .client_uuid = client_uuid, .base_version = 3, .edit_id = edit_id};
  save(item);
  model::EditSession session;
  session.id = edit_id;
  session.account = account_.id();
  session.file_uuid = file_uuid;
  session.file_name = "Budget.xlsx";
  session.local_path = editing::session_folder(store_.directory(), account_.id(), edit_id) / "Budget.xlsx";
  session.base_version = 3;
  session.state = model::EditState::Saving;
  session.pending_item = item.id;
  session.copy_to.client_uuid = client_uuid;
  EXPECT_TRUE(store_.put_edit(account_.id(), edit_id, session));
  return item;
}

model::EditSession WorkerTest::edit(const std::string& edit_id) const {
  auto read = store_.edit(account_.id(), edit_id);
  EXPECT_TRUE(read) << (read ? "" : read.error().debug());
  return read ? *read : model::EditSession{};
}

model::QueueItem WorkerTest::stored(const model::QueueItem& item) const {
  auto read = store_.item(item.account, item.id);
  EXPECT_TRUE(read);
  return read ? *read : model::QueueItem{};
}

void WorkerTest::save(const model::QueueItem& item) const { EXPECT_TRUE(store_.save(item)); }

void WorkerTest::spell_through_removed_link(model::QueueItem& item) const {
  // Changes the caller's item too, so a test that wants to find the real copy must keep the old
  // path first.
  item.spool = dir_.path() / "removed-link" / "spool" / item.account / item.id;
  save(item);
}

std::string WorkerTest::envelope(const Answer& answer) const {
  nlohmann::json transport = nlohmann::json::object();
  if (answer.url) transport["url"] = *answer.url;
  nlohmann::json parts = nlohmann::json::object();
  // Part numbers become string keys: parts {1, 2} give the members "1" and "2", with addresses
  // ending in "/parts/1?sig=x" and "/parts/2?sig=x".
  for (int n : answer.parts) parts[std::to_string(n)] = fake_.storage_url("/parts/" + std::to_string(n) + "?sig=x");
  transport["parts"] = parts;
  nlohmann::json data = {{"uuid", answer.uuid}, {"status", answer.status}, {"transport", transport}};
  if (answer.web_url) {
    // The version sits inside the file member, so a version set without a web_url is left out.
    nlohmann::json file = {{"web_url", *answer.web_url}};
    if (answer.version) file["version"] = *answer.version;
    data["file"] = file;
  }
  if (answer.request_item) data["request_item"] = nlohmann::json::parse(*answer.request_item);
  return nlohmann::json{{"data", data}}.dump();
}

// The envelope is rendered once, now, so repeated start calls get the same session and parts.
void WorkerTest::start_answers(const Answer& answer) {
  fake_.on("POST", std::string("/api/v1/clients/") + client_uuid + "/uploads",
           test_support::Reply{.status = 201, .body = envelope(answer)});
}

void WorkerTest::complete_answers(const std::string& uuid, const std::string& web_url) {
  fake_.on("POST", "/api/v1/uploads/" + uuid + "/complete",
           test_support::Reply{.body = envelope({.uuid = uuid, .status = "completed", .web_url = web_url})});
}

std::vector<test_support::LoggedRequest> WorkerTest::received(const std::string& method,
                                                              const std::string& path_prefix) const {
  std::vector<test_support::LoggedRequest> found;
  for (auto& request : fake_.requests()) {
    // Matches by prefix, so "/parts/1" would also find "/parts/10".
    if (request.method == method && request.path.starts_with(path_prefix)) found.push_back(request);
  }
  return found;
}

worker::Worker WorkerTest::make_worker() {
  // This clock stands still at zero; a test that needs it to advance builds its own worker.
  return worker::Worker(context_, store_, probe_, [] { return worker::Worker::Duration(0); });
}

}  // namespace worker_test
