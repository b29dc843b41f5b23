/*
 * Checks update addresses and fetches one over libcurl into memory. `get` sets up the handle, lets
 * the desktop's routes perform the transfer, and receives the body through `collect`, which shares
 * a `Sink` with it. Any setup or transfer failure ends in an empty result, while a finished
 * exchange gives the status and body.
 */
#include "app/updates/transfer.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "app/network/desktop_proxy.h"
#include "url/url.h"

namespace updates {
namespace {

struct Sink {
  std::vector<std::uint8_t>* body;
  std::size_t limit;
};

// The body grows only here and after the check, so its size stays at or below the limit and the
// subtraction cannot wrap. With a limit of 100 and 90 bytes held, a chunk of 10 fits and one of 11
// ends the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t length = size * count;
  // Returning less than was given makes libcurl end the transfer at once.
  if (length > sink->limit - sink->body->size()) return 0;
  sink->body->insert(sink->body->end(), data, data + length);
  return length;
}

bool curl_ready() {
  // The static runs the global set-up once, even with several threads calling; a failure is
  // remembered and not tried again.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

const char* protocols(Schemes schemes) { return schemes == Schemes::https ? "https" : "http,https"; }

}  // namespace

bool valid_address(const std::string& url, Schemes schemes) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  // With no flags, libcurl does not guess a missing scheme, so "example.com/feed" is refused.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  bool valid = curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
               curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0' &&
               (std::string(scheme) == "https" || (schemes == Schemes::http_and_https && std::string(scheme) == "http"));
  // Both strings are allocated by libcurl and must go back to it; `curl_free` accepts the null
  // left by a failed step.
  curl_free(scheme);
  curl_free(host);
  return valid;
}

std::optional<Response> get(const std::string& url, Schemes schemes, std::size_t body_limit) {
  if (!curl_ready()) return std::nullopt;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::nullopt;

  Response response;
  // `sink` points into `response`, so both must outlive the transfer. The size option below can
  // stop a transfer whose length is announced; `collect` covers the others.
  Sink sink{&response.body, body_limit};
  CURL* handle = curl.get();
  bool configured =
      curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols(schemes)) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      // A stalled feed must not hold the update loop for good.
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 60L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(body_limit)) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
  auto address = url::parse(url);
  if (!configured || !address) return std::nullopt;
  auto routes = network::DesktopRoutes::use(handle, *address, network::testing::overrides());
  if (!routes) return std::nullopt;
  // The callback empties the body, which also resets what `collect` counts against the limit.
  if (routes->perform(handle, [&response] { response.body.clear(); }) != CURLE_OK) return std::nullopt;
  // No option set here makes an HTTP error a failure, so a 404 comes back as a response and the
  // caller must look at `status`.
  if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status) != CURLE_OK) return std::nullopt;
  return response;
}

}  // namespace updates
