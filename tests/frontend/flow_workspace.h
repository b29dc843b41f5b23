#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_workspace.h"

namespace flows_test {

inline constexpr const char* birch_harbor = "6b0d8c52-6f0e-4c8a-9d55-1a2b3c4d5e01";
inline constexpr const char* alder_creek = "6b0d8c52-6f0e-4c8a-9d55-1a2b3c4d5e02";
inline constexpr const char* tax_folder = "7a1e9d63-7f1f-4d9b-8e66-2b3c4d5e6f01";
inline constexpr const char* sign_in_code = "code-from-the-browser";
inline constexpr const char* token = "token-of-ann";

// One file the workspace holds.
struct StoredFile {
  std::string uuid;
  std::string name;
  std::uint64_t size = 0;
  std::string web_url;
  std::string bytes;
  std::string updated_at;
};

// The fake workspace answering the way the real one does for one account:
// the desktop sign-in exchange, the Client, folder, Job and file lists, and
// uploads that, once completed, are files of the Client's folder. Every API
// call must carry the token the exchange gave.
class FlowWorkspace {
 public:
  FlowWorkspace();

  test_support::FakeWorkspace& fake() { return fake_; }
  const test_support::FakeWorkspace& fake() const { return fake_; }
  std::string origin() const { return fake_.origin(); }

  // The code challenge the sign-in page was opened with; the exchange
  // refuses a verifier that does not match it.
  void expect_challenge(std::string challenge);
  // The body of the last exchange call.
  std::optional<nlohmann::json> exchange() const;
  // The "q" of every Client search, in order.
  std::vector<std::string> client_queries() const;
  // The files of a Client's folder (none: its top level).
  std::vector<StoredFile> files(const std::string& client, const std::optional<std::string>& folder) const;
  // The bodies of the upload starts, in order.
  std::vector<nlohmann::json> upload_starts() const;

 private:
  using Place = std::pair<std::string, std::string>;  // Client, folder ("" for the top level)
  struct Upload {
    Place place;
    std::string name;
    std::uint64_t size = 0;
    std::size_t parts = 0;
  };

  test_support::Reply authorised(const test_support::LoggedRequest& request,
                                 const std::function<test_support::Reply()>& answer);
  test_support::Reply start(const std::string& client, const test_support::LoggedRequest& request);
  test_support::Reply complete(const std::string& session, const test_support::LoggedRequest& request);
  test_support::Reply list_files(const std::string& client, const test_support::LoggedRequest& request);

  test_support::FakeWorkspace fake_;
  mutable std::mutex mutex_;
  std::string challenge_;
  std::optional<nlohmann::json> exchange_;
  std::vector<std::string> client_queries_;
  std::vector<nlohmann::json> upload_starts_;
  std::map<std::string, Upload> uploads_;
  std::map<Place, std::vector<StoredFile>> files_;
};

}  // namespace flows_test
