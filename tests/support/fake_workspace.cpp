/*
 * Runs an HTTPS server on loopback and points the program's network client at it through
 * process-wide overrides. Each request is turned into a `LoggedRequest`, logged, matched to a
 * route and answered by a `Reply`, which `respond` translates into the library's response.
 * Requests are served on many threads at once, so `mutex_` guards the routes, the log and the
 * stored objects, and it is not held while a handler runs. The constructor installs the overrides
 * once the server is running, and the destructor removes them before stopping it.
 */
#include "support/fake_workspace.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <httplib.h>
#include <openssl/evp.h>

#include "app/network/test_seam.h"
#include "config/build_settings.h"
#include "support/test_certificates.h"

namespace test_support {
namespace {

constexpr std::size_t keep_alive_requests = 10'000;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string base64(std::string_view bytes) {
  // `EVP_EncodeBlock` also writes a closing NUL, hence the extra byte. A 32-byte digest gets 4 *
  // 11 + 1 = 45 bytes, of which 44 are kept.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    // The cast matters where `char` is signed: a byte such as 0xE7 would otherwise be negative and
    // give an index outside `digits`.
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

// httplib adds the peer's addresses as headers of its own.
bool pseudo_header(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

LoggedRequest logged(const httplib::Request& request) {
  LoggedRequest entry;
  entry.method = request.method;
  std::string host = request.get_header_value("Host");
  // Cuts the port off at the last colon, so "workspace.test:4443" becomes "workspace.test". A
  // value ending in "]" is a bare IPv6 address whose colons are not a port separator, and it stays
  // whole.
  entry.host = host.substr(0, host.rfind(':') == std::string::npos || host.ends_with(']') ? host.size() : host.rfind(':'));
  std::size_t question = request.target.find('?');
  entry.path = request.target.substr(0, question);
  if (question != std::string::npos) entry.query = request.target.substr(question + 1);
  for (const auto& [name, value] : request.headers) {
    // A repeated header stays repeated, which `header_count` relies on. Names are lowered here
    // because the lookups compare them exactly.
    if (!pseudo_header(name)) entry.headers.emplace_back(lower(name), value);
  }
  entry.body = request.body;
  entry.client_port = request.remote_port;
  return entry;
}

// Writes the body, then its padding, from `offset` on: one piece per call.
bool write_padded(const std::string& body, std::size_t total, std::size_t offset, httplib::DataSink& sink) {
  static const std::string blanks(64 * 1024, ' ');
  if (offset < body.size()) return sink.write(body.data() + offset, body.size() - offset);
  // With a body of 100 bytes and a total of 100100, the calls write 100, then 65536, then the
  // remaining 34464 bytes.
  return sink.write(blanks.data(), std::min(blanks.size(), total - offset));
}

void respond(const Reply& reply, httplib::Response& response) {
  if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  if (reply.drop) {
    // At least one byte is announced, so that even a reply with an empty body leaves the client
    // waiting for data that never comes. The provider returning false makes the library give up on
    // the connection.
    std::size_t announced = std::max<std::size_t>(reply.body.size(), 1);
    response.set_content_provider(announced, reply.content_type,
                                  [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
  } else if (reply.padding > 0 || reply.chunked) {
    const std::size_t total = reply.body.size() + reply.padding;
    if (reply.chunked) {
      response.set_chunked_content_provider(
          reply.content_type, [body = reply.body, total](std::size_t offset, httplib::DataSink& sink) {
            // No length was announced, so the end has to be signalled with `done()`; the provider
            // with a known length needs no such step.
            if (offset >= total) {
              sink.done();
              return true;
            }
            return write_padded(body, total, offset, sink);
          });
    } else {
      response.set_content_provider(total, reply.content_type,
                                    [body = reply.body, total](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      return write_padded(body, total, offset, sink);
                                    });
    }
  } else if (!reply.body.empty()) {
    response.set_content(reply.body, reply.content_type);
  }
}

}  // namespace

std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::size_t LoggedRequest::header_count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& header) { return header.first == name; }));
}

// The order of the members matters: `http` is built from the certificate and key in
// `certificates`, so these must be initialized first, and they are destroyed after it.
struct FakeWorkspace::Server {
  TestCertificates certificates;
  httplib::SSLServer http;
  std::thread thread;

  explicit Server(TestCertificates made)
      : certificates(std::move(made)), http(certificates.server.get(), certificates.server_key.get()) {}
};

std::string FakeWorkspace::storage_host() { return std::string("bucket.") + config::storage_domain; }

FakeWorkspace::FakeWorkspace() {
  std::string storage_domain = config::storage_domain;
  // A wildcard name does not cover the bare domain, so the storage domain is listed both ways.
  server_ = std::make_unique<Server>(
      TestCertificates::make({workspace_host, "*.workspace.test", "*." + storage_domain, storage_domain}));
  if (!server_->http.is_valid()) throw std::runtime_error("fake workspace: TLS server could not be set up");

  ca_file_ = (directory_.path() / "ca.pem").string();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the overrides name it.
  std::ofstream(ca_file_) << server_->certificates.ca_pem();

  auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    respond(answer(logged(request)), response);
  };
  server_->http.Get(".*", handle);
  server_->http.Post(".*", handle);
  server_->http.Put(".*", handle);
  server_->http.Patch(".*", handle);
  server_->http.Delete(".*", handle);

  // The library's default closes a connection after 5 requests, which no
  // object store does.
  server_->http.set_keep_alive_max_count(keep_alive_requests);
  // The library's default lets Nagle hold an answer's body back behind its
  // head until the client's delayed ACK: 40 ms added to every JSON call.
  server_->http.set_tcp_nodelay(true);
  // A workspace answers many calls at once; tests hold more calls open than
  // the library's default of about one thread per processor.
  server_->http.new_task_queue = [] {
    // The library takes ownership of the pool. 8 processors give 64 threads and 32 give 128; an
    // unknown count is reported as 0 and gives 64. A reply's `delay` blocks one of these threads
    // while it lasts.
    return new httplib::ThreadPool(std::max(64u, 4 * std::thread::hardware_concurrency()));
  };
  port_ = server_->http.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake workspace: no port on 127.0.0.1");
  server_->thread = std::thread([this] { server_->http.listen_after_bind(); });
  while (!server_->http.is_running()) std::this_thread::yield();

  network::testing::Overrides overrides;
  overrides.ca_file = ca_file_;
  for (const std::string& host : {std::string(workspace_host), storage_host()}) {
    overrides.resolve.push_back(host + ":" + std::to_string(port_) + ":127.0.0.1");
  }
  overrides.keychain = &keychain_;
  network::testing::set_overrides(std::move(overrides));
}

FakeWorkspace::~FakeWorkspace() {
  // The overrides hold a pointer to `keychain_`, so they must be gone before the members are
  // destroyed.
  network::testing::set_overrides(std::nullopt);
  server_->http.stop();
  server_->thread.join();
}

std::string FakeWorkspace::origin() const { return "https://" + std::string(workspace_host) + ":" + std::to_string(port_); }

std::string FakeWorkspace::storage_url(std::string_view path_and_query) const {
  return "https://" + storage_host() + ":" + std::to_string(port_) + std::string(path_and_query);
}

void FakeWorkspace::on(const std::string& method, const std::string& path, Reply reply) {
  // The handler keeps its own copy of the reply and gives the same one to each request.
  on(method, path, [reply](const LoggedRequest&) { return reply; });
}

void FakeWorkspace::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // The key leaves out the host, so a route answers its path on the workspace host and on the
  // storage host alike.
  routes_[{method, path}] = std::move(handler);
}

Reply FakeWorkspace::answer(const LoggedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // Logged before the route is looked up, so requests that end in a 404 show up in `requests()`
    // too.
    log_.push_back(request);
    auto route = routes_.find({request.method, request.path});
    if (route != routes_.end()) handler = route->second;
  }
  // Called on a copy and without the lock: a handler may call `store_object`, which takes `mutex_`
  // itself, and a slow one must not hold up other requests.
  if (handler) return handler(request);
  if (request.method == "PUT" && request.host == storage_host()) return store_object(request);
  return Reply{.status = 404, .body = "no route for " + request.method + " " + request.path, .content_type = "text/plain"};
}

Reply FakeWorkspace::store_object(const LoggedRequest& request) {
  auto refuse = [](std::string reason) {
    return Reply{.status = 400, .body = std::move(reason), .content_type = "text/plain"};
  };
  auto length = request.header("content-length");
  // The length is compared as text, so "007" for a body of 7 bytes is refused.
  if (!length || *length != std::to_string(request.body.size())) return refuse("Content-Length does not match the body");
  if (request.header("content-type").value_or("").empty()) return refuse("Content-Type is missing");
  // A missing header is an empty optional, which equals no string, so it is refused like a wrong
  // checksum.
  if (request.header("x-amz-checksum-sha256") != base64(sha256(request.body))) {
    return refuse("x-amz-checksum-sha256 does not match the body");
  }
  if (request.header("authorization")) return refuse("Authorization is not accepted by storage");
  {
    std::lock_guard lock(mutex_);
    // Keyed by the path without its query; a later PUT to the same path replaces the body.
    objects_[request.path] = request.body;
  }
  // The tag is the first 32 hex digits of the body's SHA-256, so equal bodies get equal tags.
  return Reply{.status = 200, .headers = {{"ETag", "\"" + hex(sha256(request.body)).substr(0, 32) + "\""}}};
}

std::optional<std::string> FakeWorkspace::object(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = objects_.find(path);
  if (found == objects_.end()) return std::nullopt;
  return found->second;
}

std::vector<LoggedRequest> FakeWorkspace::requests() const {
  std::lock_guard lock(mutex_);
  // Returned as a copy made under the lock, so a test can go through it while more requests
  // arrive.
  return log_;
}

}  // namespace test_support
