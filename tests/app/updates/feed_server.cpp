/*
 * Runs an HTTP server on its own thread so that update code can be driven by real loopback
 * requests. The test thread sets the answers and the handlers read them on the server's threads,
 * so both sides take mutex_, while the counters are atomic and read without it. The port is bound
 * before the constructor returns, so url can be used at once.
 */
#include "feed_server.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "app/updates/manifest.h"

namespace updates_test {

FeedServer::FeedServer() {
  // The client honours the environment's proxies; this server must be
  // reached directly.
  ::setenv("no_proxy", "127.0.0.1", 1);
  server_.Get(manifest_path, [this](const httplib::Request&, httplib::Response& response) {
    // Counted before the lock and whatever the status, so a count of zero means that no request
    // came at all.
    ++manifest_requests_;
    std::lock_guard lock(mutex_);
    response.status = manifest_status_;
    if (manifest_status_ != 204) response.set_content(manifest_body_, "application/json");
  });
  server_.Get("/package", [this](const httplib::Request&, httplib::Response& response) {
    ++package_requests_;
    std::lock_guard lock(mutex_);
    response.status = package_status_;
    // The provider runs after this handler has returned and released the mutex, so size and count
    // are captured as copies.
    if (stream_chunks_ > 0) {
      response.set_chunked_content_provider(
          "application/octet-stream",
          [this, size = stream_chunk_, count = stream_chunks_](std::size_t, httplib::DataSink& sink) {
            std::string chunk(size, 'x');
            for (std::size_t i = 0; i < count; ++i) {
              // A failed write means that the client is gone. Returning false ends the stream, and
              // chunks_sent_ keeps the number of pieces written until then.
              if (!sink.write(chunk.data(), chunk.size())) return false;
              ++chunks_sent_;
            }
            sink.done();
            return true;
          });
      return;
    }
    response.set_content(std::string(package_.begin(), package_.end()), "application/octet-stream");
  });
  server_.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/package");
  });
  // Binding before the thread starts settles the port, and connections made before the accept loop
  // runs wait in the socket's queue.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

FeedServer::~FeedServer() {
  // Stopping before the accept loop runs would leave it running for good.
  while (!server_.is_running()) std::this_thread::yield();
  server_.stop();
  thread_.join();
}

std::string FeedServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FeedServer::answer_manifest(int status, std::string body) {
  std::lock_guard lock(mutex_);
  manifest_status_ = status;
  manifest_body_ = std::move(body);
}

void FeedServer::answer_package(std::vector<std::uint8_t> bytes, int status) {
  std::lock_guard lock(mutex_);
  package_status_ = status;
  package_ = std::move(bytes);
  // Ends an earlier stream_package, because the handler streams whenever stream_chunks_ is above
  // zero.
  stream_chunks_ = 0;
}

void FeedServer::stream_package(std::size_t chunk_size, std::size_t chunks) {
  std::lock_guard lock(mutex_);
  package_status_ = 200;
  stream_chunk_ = chunk_size;
  stream_chunks_ = chunks;
}

std::string platform_manifest(const std::string& version, const std::string& url, const std::string& signature) {
  nlohmann::json manifest = {
      {"version", version},
      {"notes", "Fixes"},
      {"pub_date", "2024-05-01T10:00:00Z"},
      {"platforms", {{std::string(updates::platform_target()), {{"url", url}, {"signature", signature}}}}},
  };
  return manifest.dump();
}

}  // namespace updates_test
