/*
 * Plays the web service for the flow tests: it registers handlers on fake_ for sign-in, browsing
 * clients, folders and files, and uploading. A sign-in hands out the token that authorised then
 * demands on the other routes. An upload goes through start, which records it and hands out
 * storage addresses, and then complete, which joins the stored pieces into a file that later
 * listings show. The handlers and the accessors the tests call share their records under mutex_,
 * and the accessors return copies.
 */
#include "flow_workspace.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "url/form.h"

namespace flows_test {
namespace {

using nlohmann::json;
using test_support::LoggedRequest;
using test_support::Reply;

// Both the number of completion routes registered and the number of uploads start accepts; an
// upload beyond it would have no route to complete it.
constexpr int sessions = 4;

// A one-digit n keeps the last group at twelve characters, which complete reuses for the file's
// uuid.
std::string session_uuid(int n) { return "5e0c1d2e-3f40-4a51-8b62-00000000000" + std::to_string(n); }

Reply answer(const json& body, int status = 200) { return Reply{.status = status, .body = body.dump()}; }

// The first pair of that name wins. A name given with an empty value is returned as empty, not as
// absent.
std::optional<std::string> form_value(const LoggedRequest& request, const std::string& name) {
  for (auto& [key, value] : url::form_pairs(request.query.value_or(""))) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// The S256 code challenge of a verifier: unpadded base64url of its SHA-256.
std::string challenge_of(const std::string& verifier) {
  // The 32 digest bytes encode to 44 characters, the last of them one '=', so 43 remain after
  // trimming. The 64-byte buffer also has room for the closing zero.
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  unsigned char encoded[64] = {};
  const int length = EVP_EncodeBlock(encoded, digest, sizeof digest);
  std::string text(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(length));
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

json list(json rows) { return {{"data", std::move(rows)}, {"next_page", nullptr}}; }

const json clients = json::array({{{"uuid", birch_harbor}, {"name", "Birch Harbor"}},
                                  {{"uuid", alder_creek}, {"name", "Alder Creek"}}});

}  // namespace

// The handlers capture this, so the workspace must stay in place for as long as they can be
// called.
FlowWorkspace::FlowWorkspace() {
  fake_.on("POST", "/api/v1/auth/desktop/exchange", [this](const LoggedRequest& request) {
    // With exceptions off, a body that is not JSON parses to a discarded value. The is_object
    // check below must come first, since value() throws on anything but an object.
    const json body = json::parse(request.body, nullptr, false);
    std::lock_guard lock(mutex_);
    // Kept before the checks, so a test can also read an exchange that was refused.
    exchange_ = body;
    if (!body.is_object() || body.value("code", "") != sign_in_code ||
        challenge_of(body.value("code_verifier", "")) != challenge_) {
      return answer({{"error", "invalid_grant"}}, 400);
    }
    return answer({{"token", token},
                   {"account", {{"user_uuid", "0c5f7a4e-2b1d-4e8f-9a3c-5d6e7f8a9b0c"},
                                {"tenant_id", "tenant-acme"},
                                {"name", "Ann van der Berg"},
                                {"workspace_name", "Acme Accounting"}}}});
  });
  fake_.on("GET", "/api/v1/clients/browse", [this](const LoggedRequest& request) {
    return authorised(request, [&] {
      const std::string query = form_value(request, "q").value_or("");
      {
        std::lock_guard lock(mutex_);
        client_queries_.push_back(query);
      }
      json found = json::array();
      for (const auto& client : clients) {
        std::string name = client["name"];
        // The cast keeps bytes above 127 from reaching tolower as negative values, which is
        // undefined.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string words = query;
        for (char& c : words) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // An empty query is found at position 0 of every name, so it lists all clients; "BIRCH" is
        // lowered and finds only Birch Harbor.
        if (name.find(words) != std::string::npos) found.push_back(client);
      }
      return answer(list(found));
    });
  });
  for (const std::string client : {birch_harbor, alder_creek}) {
    const std::string base = "/api/v1/clients/" + client;
    // The client is captured by value because the loop variable is gone when a request arrives.
    fake_.on("GET", base + "/folders", [this, client](const LoggedRequest& request) {
      return authorised(request, [&] {
        // Birch Harbor has one folder, "Tax", at its top level.
        const bool top = form_value(request, "parent_uuid").value_or("").empty();
        json rows = json::array();
        if (client == birch_harbor && top) rows.push_back({{"uuid", tax_folder}, {"name", "Tax"}, {"parent_uuid", nullptr}});
        return answer(list(rows));
      });
    });
    fake_.on("GET", base + "/files", [this, client](const LoggedRequest& request) {
      return authorised(request, [&] { return list_files(client, request); });
    });
    fake_.on("GET", base + "/jobs", [this](const LoggedRequest& request) {
      return authorised(request, [&] { return answer(list(json::array())); });
    });
    fake_.on("POST", base + "/uploads", [this, client](const LoggedRequest& request) {
      return authorised(request, [&] { return start(client, request); });
    });
  }
  for (int n = 1; n <= sessions; ++n) {
    const std::string session = session_uuid(n);
    fake_.on("POST", "/api/v1/uploads/" + session + "/complete", [this, session](const LoggedRequest& request) {
      return authorised(request, [&] { return complete(session, request); });
    });
  }
}

// Must be called before the exchange request comes in, as the handler compares the verifier's
// challenge with this one.
void FlowWorkspace::expect_challenge(std::string challenge) {
  std::lock_guard lock(mutex_);
  challenge_ = std::move(challenge);
}

std::optional<json> FlowWorkspace::exchange() const {
  std::lock_guard lock(mutex_);
  return exchange_;
}

std::vector<std::string> FlowWorkspace::client_queries() const {
  std::lock_guard lock(mutex_);
  return client_queries_;
}

// No folder and an empty folder both mean the client's top level. Looking up with find adds no
// entry for a place that has no files.
std::vector<StoredFile> FlowWorkspace::files(const std::string& client, const std::optional<std::string>& folder) const {
  std::lock_guard lock(mutex_);
  auto found = files_.find({client, folder.value_or("")});
  return found == files_.end() ? std::vector<StoredFile>{} : found->second;
}

std::vector<json> FlowWorkspace::upload_starts() const {
  std::lock_guard lock(mutex_);
  return upload_starts_;
}

// The token is checked before answer_with runs, so a refused request leaves no trace in the
// recorded queries or upload starts.
Reply FlowWorkspace::authorised(const LoggedRequest& request, const std::function<Reply()>& answer_with) {
  if (request.header("authorization") != "Bearer " + std::string(token)) {
    return answer({{"error", "unauthenticated"}}, 401);
  }
  return answer_with();
}

Reply FlowWorkspace::list_files(const std::string& client, const LoggedRequest& request) {
  json rows = json::array();
  // files() takes mutex_ itself, so this method does not lock.
  for (const auto& file : files(client, form_value(request, "folder_uuid").value_or(""))) {
    rows.push_back({{"uuid", file.uuid}, {"name", file.name}, {"size", file.size}, {"updated_at", file.updated_at},
                    {"locked", nullptr}, {"web_url", file.web_url}});
  }
  return answer({{"data", {{"files", rows}, {"next_page", nullptr}}}});
}

Reply FlowWorkspace::start(const std::string& client, const LoggedRequest& request) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("file_name") || !body.contains("file_size")) {
    return answer({{"error", "invalid"}}, 422);
  }
  std::lock_guard lock(mutex_);
  // Recorded before the limit is checked, so upload_starts() also shows a start answered with 429.
  upload_starts_.push_back(body);
  // Uploads are numbered from 1 in order of arrival, so the first gets the session id ending in 1.
  const int n = static_cast<int>(uploads_.size()) + 1;
  if (n > sessions) return answer({{"error", "too many uploads for this test"}}, 429);
  const std::string session = session_uuid(n);
  // A missing or null folder_uuid becomes the empty string, the same key files() uses for the top
  // level.
  const std::string folder = body.value("folder_uuid", json()).is_string() ? body["folder_uuid"].get<std::string>() : "";
  uploads_[session] = Upload{{client, folder}, body["file_name"], body["file_size"]};
  // A file of one part travels whole; a larger one in the parts its
  // checksums count.
  json transport = json::object();
  const std::size_t parts = body.value("part_checksums", json::array()).size();
  if (parts == 0) transport["url"] = fake_.storage_url("/objects/" + session + "/whole?signature=s");
  // This n counts parts and hides the upload number above, which session already holds. Three
  // checksums give addresses under the keys "1", "2" and "3".
  for (std::size_t n = 1; n <= parts; ++n) {
    transport["parts"][std::to_string(n)] =
        fake_.storage_url("/objects/" + session + "/" + std::to_string(n) + "?signature=s");
  }
  // Zero marks an upload that travels whole; complete relies on that to choose which pieces to
  // read.
  uploads_[session].parts = parts;
  return answer({{"data", {{"uuid", session}, {"status", "pending"}, {"transport", transport}}}}, 201);
}

Reply FlowWorkspace::complete(const std::string& session, const LoggedRequest& request) {
  const json body = json::parse(request.body, nullptr, false);
  std::lock_guard lock(mutex_);
  // An upload that was never started is refused here, although its route exists. The request must
  // list as many parts as start counted, so a whole upload needs an empty "parts".
  auto upload = uploads_.find(session);
  if (upload == uploads_.end() || !body.is_object() || !body.contains("parts") ||
      body["parts"].size() != upload->second.parts) {
    return answer({{"error", "the parts do not match the upload"}}, 422);
  }
  std::vector<std::string> pieces;
  if (upload->second.parts == 0) pieces.push_back("whole");
  // Built by counting, so the bytes join in numeric order; sorted as text, "10" would come before
  // "2".
  for (std::size_t n = 1; n <= upload->second.parts; ++n) pieces.push_back(std::to_string(n));
  std::string bytes;
  for (const auto& piece : pieces) {
    // The same path start handed out, without its query.
    const auto stored = fake_.object("/objects/" + session + "/" + piece);
    if (!stored) return answer({{"error", "a part was never stored"}}, 409);
    bytes += *stored;
  }
  if (bytes.size() != upload->second.size) return answer({{"error", "the stored size differs"}}, 409);
  // The uuid borrows the session's last twelve characters, so each session's file has its own. The
  // minute is 10 plus the files already in that place: the first gets 09:10, the second 09:11.
  StoredFile file{.uuid = "9f8e7d6c-5b4a-4392-8170-" + session.substr(session.size() - 12),
                  .name = upload->second.name,
                  .size = upload->second.size,
                  .bytes = std::move(bytes),
                  .updated_at = "2026-12-16T09:" + std::to_string(10 + files_[upload->second.place].size()) + ":00Z"};
  file.web_url = fake_.origin() + "/files/" + file.uuid;
  // Reached only after every check has passed, so listings show no unfinished upload.
  files_[upload->second.place].push_back(file);
  return answer({{"data", {{"uuid", session}, {"status", "completed"}, {"file", {{"web_url", file.web_url}}}}}});
}

}  // namespace flows_test
