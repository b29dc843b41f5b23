#pragma once

// A fake workspace API and object store for tests, reached over real TLS on
// 127.0.0.1 by the program's own network client.
//
// Use: make one `FakeWorkspace` per test (one at a time). It makes a
// certificate authority and a server certificate, listens on a free port of
// 127.0.0.1 and installs `network::testing` overrides so that every client
// trusts only that authority, reaches "workspace.test" and
// "bucket.<storage domain>" on the fake, refuses every other host, and keeps
// tokens in `keychain()`. The destructor removes the overrides.
//
//   test_support::FakeWorkspace fake;
//   fake.on("POST", "/api/v1/clients/c1/uploads", {.status = 201, .body = R"({"data":...})"});
//   fake.on("GET", "/api/v1/uploads/u1", [](const auto& request) { return Reply{...}; });
//   ... code under test, with accounts whose origin is fake.origin() ...
//   fake.requests()  // everything received, in order
//
// Like object storage, it keeps a connection open for many requests. A
// request without a route gets 404. PUTs to the storage host without a
// route of their own are checked like the real store checks them
// (`store_object`): "Content-Length" present and equal to the body's size,
// "Content-Type" present, "x-amz-checksum-sha256" the base64 SHA-256 of the
// body, no "Authorization"; a good PUT is kept (`object`) and answered 200
// with a quoted "ETag", a bad one 400 with the reason as its body.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/memory_keychain.h"
#include "support/temp_dir.h"

namespace test_support {

struct LoggedRequest {
  std::string method;
  std::string host;  // without the port
  std::string path;  // as sent, without the query
  std::optional<std::string> query;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  // The sender's port: the same for requests over one connection.
  int client_port = -1;

  // The first header of that (lower-case) name.
  std::optional<std::string> header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Waits this long before answering.
  std::chrono::milliseconds delay{0};
  // Sends the head (announcing a body) and closes the connection.
  bool drop = false;
  // Blanks sent after the body, made as they go out: an answer of any size
  // that costs the fake no memory.
  std::size_t padding = 0;
  // Sends the body in chunks, announcing no length.
  bool chunked = false;
};

using Handler = std::function<Reply(const LoggedRequest&)>;

class FakeWorkspace {
 public:
  FakeWorkspace();
  ~FakeWorkspace();
  FakeWorkspace(const FakeWorkspace&) = delete;
  FakeWorkspace& operator=(const FakeWorkspace&) = delete;

  static constexpr const char* workspace_host = "workspace.test";
  // "bucket." and the storage domain of this build.
  static std::string storage_host();

  int port() const { return port_; }
  // "https://workspace.test:<port>".
  std::string origin() const;
  // An address on the storage host; `path_and_query` starts with "/".
  std::string storage_url(std::string_view path_and_query) const;
  const std::string& ca_file() const { return ca_file_; }
  MemoryKeychain& keychain() { return keychain_; }

  // Answers every `method` request to `path` (without query) so; a later
  // route for the same method and path replaces the earlier one.
  void on(const std::string& method, const std::string& path, Reply reply);
  void on(const std::string& method, const std::string& path, Handler handler);

  // The storage service's own handling of a PUT (see above); handlers may
  // call it after a fault of their own.
  Reply store_object(const LoggedRequest& request);
  std::optional<std::string> object(const std::string& path) const;

  std::vector<LoggedRequest> requests() const;

 private:
  struct Server;
  Reply answer(const LoggedRequest& request);

  TempDir directory_;
  std::string ca_file_;
  MemoryKeychain keychain_;
  std::unique_ptr<Server> server_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::map<std::string, std::string> objects_;
  std::vector<LoggedRequest> log_;
};

}  // namespace test_support
