/*
 * Checks which destinations are accepted and how recently used clients are remembered. place
 * builds destinations from the fixed uuids, and a table pairs each one with the message
 * validate_destination must give, or with none. of_client makes numbered clients, which remember
 * puts into a Settings value whose recent list is then read back by name. The tests share only
 * constants and helpers, so they can run in any order.
 */
#include "app/commands/destination.h"

#include <gtest/gtest.h>

#include <string>

using model::Destination;

// Named, not anonymous: the folder's test files are compiled together.
namespace destination_test {

const char* const client = "5a0c5f0e-0d7e-4c2b-9b8e-1f2a3b4c5d6e";
const char* const folder = "9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a";
// Braced here and with a urn prefix below, while client and folder are plain. The valid row that
// joins both with a client in bare capitals shows that these forms all pass.
const char* const task = "{1b2c3d4e-5f60-4718-92a3-b4c5d6e7f809}";
const char* const item = "urn:uuid:0a1b2c3d-4e5f-4607-8819-2a3b4c5d6e7f";

const char* const unavailable = "This Client or folder is unavailable";
const char* const choose_job = "Choose the Job for this item";
const char* const choose_folder = "Choose a Client and folder";

using Text = std::optional<std::string>;

// The name fields are filled even when their uuid is absent: place(client, {}, "root") still
// carries Returns, Job and W-2. The result of a row therefore turns on the uuids and the kind.
Destination place(std::string client_uuid, Text folder_uuid, std::string kind, Text task_uuid = {},
                  Text request_item_uuid = {}) {
  return {std::move(client_uuid), "Acme", std::move(folder_uuid), "Returns", std::move(kind),
          std::move(task_uuid), "Job", std::move(request_item_uuid), "W-2"};
}

TEST(ValidateDestinationTest, ChecksUuidsThenJobThenKindOfPlace) {
  struct Case {
    Destination destination;
    const char* failure;  // nullptr when valid
  };
  // An empty folder uuid is malformed and gives unavailable, while an absent one under "folder"
  // gives choose_folder. Kinds match exactly, so "Root" and "folder " with a trailing space are
  // refused.
  const Case cases[] = {
      {place(client, {}, "root"), nullptr},
      {place(client, {}, "uploads"), nullptr},
      {place(client, folder, "folder"), nullptr},
      {place("5A0C5F0E0D7E4C2B9B8E1F2A3B4C5D6E", folder, "folder", task, item), nullptr},
      {place(client, {}, "root", task), nullptr},
      {place("", {}, "root"), unavailable},
      {place("client-1", {}, "root"), unavailable},
      {place(client, "", "folder"), unavailable},
      {place(client, "not-a-uuid", "root"), unavailable},  // the uuid is checked before the kind of place
      {place(client, {}, "root", "job"), unavailable},
      {place(client, {}, "root", {}, "x"), unavailable},  // malformed even without a Job
      {place(client, {}, "root", "bad", item), unavailable},
      {place(client, {}, "root", {}, item), choose_job},
      {place(client, folder, "Root", {}, item), choose_job},  // the Job is checked before the kind
      {place(client, folder, "root"), choose_folder},
      {place(client, folder, "uploads"), choose_folder},
      {place(client, {}, "folder"), choose_folder},
      {place(client, {}, "Root"), choose_folder},
      {place(client, {}, ""), choose_folder},
      {place(client, folder, "folder "), choose_folder},
  };
  for (const auto& c : cases) {
    auto result = commands::validate_destination(c.destination);
    if (c.failure == nullptr) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on a good result.
      EXPECT_TRUE(result.ok()) << result.error().debug();
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_TRUE(result.error().is(model::Error::Kind::Invalid));
      EXPECT_EQ(result.error().text(), c.failure);
    }
  }
}

Destination of_client(int n, Text folder_uuid = {}) {
  // n must be a single digit, or the last group of the uuid grows too long.
  std::string uuid = "00000000-0000-4000-8000-00000000000" + std::to_string(n);
  return {uuid, "Client " + std::to_string(n), folder_uuid, "Files", folder_uuid ? "folder" : "root", {}, {}, {}, {}};
}

std::vector<std::string> names(const model::Settings& settings) {
  std::vector<std::string> out;
  for (const auto& d : settings.recent_clients) out.push_back(d.client_name);
  return out;
}

TEST(RememberTest, KeepsTheEightNewestClientsOnceEach) {
  model::Settings settings;
  // Nine clients go in and eight stay: client 1, the oldest, drops off the end.
  for (int n = 1; n <= 9; ++n) commands::remember(settings, of_client(n));
  EXPECT_EQ(names(settings), (std::vector<std::string>{"Client 9", "Client 8", "Client 7", "Client 6", "Client 5",
                                                       "Client 4", "Client 3", "Client 2"}));

  // A known client moves to the front without pushing out client 2, and its new folder replaces
  // the old root entry.
  commands::remember(settings, of_client(5, folder));
  EXPECT_EQ(names(settings), (std::vector<std::string>{"Client 5", "Client 9", "Client 8", "Client 7", "Client 6",
                                                       "Client 4", "Client 3", "Client 2"}));
  EXPECT_EQ(settings.recent_clients.front().folder_uuid, folder);
  EXPECT_EQ(settings.recent_clients.front().destination, "folder");
}

TEST(RememberTest, DropsJobAndRequestItemAndTouchesNothingElse) {
  model::Settings settings;
  settings.autostart = true;
  settings.watched_folders.push_back({"/home/ann/Print", 1, std::nullopt});
  Destination filed = place(client, folder, "folder", task, item);
  commands::remember(settings, filed);
  ASSERT_EQ(settings.recent_clients.size(), 1u);
  // This refers into the list, so it is read before the next remember, which may move the
  // elements.
  const Destination& entry = settings.recent_clients.front();
  EXPECT_EQ(entry, (Destination{client, "Acme", folder, "Returns", "folder", {}, {}, {}, {}}));
  EXPECT_TRUE(settings.autostart);
  EXPECT_EQ(settings.watched_folders.size(), 1u);

  // Client uuids are compared as exact text.
  Destination same_in_capitals = filed;
  same_in_capitals.client_uuid = "5A0C5F0E-0D7E-4C2B-9B8E-1F2A3B4C5D6E";
  commands::remember(settings, same_in_capitals);
  EXPECT_EQ(settings.recent_clients.size(), 2u);
}

}  // namespace destination_test
