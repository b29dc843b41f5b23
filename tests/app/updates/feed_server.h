#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace updates_test {

inline constexpr const char* manifest_path = "/desktop/stable/latest.json";

// An update host on 127.0.0.1: the manifest and one package, each answer
// set by the test, each request counted; "/moved" redirects to the package.
class FeedServer {
 public:
  FeedServer();
  ~FeedServer();

  std::string url(const std::string& path) const;

  void answer_manifest(int status, std::string body);
  void answer_package(std::vector<std::uint8_t> bytes, int status = 200);
  // The package as a chunked stream of `chunks` pieces of `chunk_size`
  // bytes, with no length announced.
  void stream_package(std::size_t chunk_size, std::size_t chunks);

  int manifest_requests() const { return manifest_requests_; }
  int package_requests() const { return package_requests_; }
  std::size_t chunks_sent() const { return chunks_sent_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  int manifest_status_ = 204;
  std::string manifest_body_;
  int package_status_ = 404;
  std::vector<std::uint8_t> package_;
  std::size_t stream_chunk_ = 0;
  std::size_t stream_chunks_ = 0;
  std::atomic<int> manifest_requests_{0};
  std::atomic<int> package_requests_{0};
  std::atomic<std::size_t> chunks_sent_{0};
};

// A manifest offering `version` under "platforms" for this computer.
std::string platform_manifest(const std::string& version, const std::string& url, const std::string& signature);

}  // namespace updates_test
