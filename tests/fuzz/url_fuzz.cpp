// Every address that comes from outside: the URL reader, the workspace origin
// a user types, the storage address the workspace hands out and the link the
// page asks to open. A parsed URL serialises to text that parses back to the
// same text, and a checked address keeps what it was checked for: a storage
// address lies strictly under the storage domain as this reader reads it,
// and also as curl reads it, unless curl refuses it (nothing is sent then).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "app/network/addresses.h"
#include "check.h"
#include "config/build_settings.h"
#include "links/workspace_link.h"
#include "url/url.h"

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool strictly_under_storage_domain(std::string_view host) {
  static const std::string under = "." + lower(config::storage_domain);
  return host.size() > under.size() && lower(host).ends_with(under);
}

// How curl reads an address: none when it refuses it (the client then
// sends nothing), else its host and whether it found user information.
struct CurlReading {
  std::string host;
  bool credentials = false;
};

std::optional<CurlReading> curl_reading(const std::string& href) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  FUZZ_REQUIRE(parsed != nullptr);
  if (curl_url_set(parsed.get(), CURLUPART_URL, href.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) return std::nullopt;
  CurlReading reading;
  char* part = nullptr;
  for (CURLUPart credential : {CURLUPART_USER, CURLUPART_PASSWORD}) {
    if (curl_url_get(parsed.get(), credential, &part, 0) == CURLUE_OK) {
      curl_free(part);
      reading.credentials = true;
    }
  }
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    reading.host = part;
    curl_free(part);
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto parsed = url::parse(text)) {
    const std::string href = parsed->href();
    auto again = url::parse(href);
    FUZZ_REQUIRE(again.has_value());
    FUZZ_REQUIRE(again->href() == href);
  }

  if (auto origin = network::origin(text)) {
    FUZZ_REQUIRE(origin->starts_with("https://"));
    FUZZ_REQUIRE(network::origin(*origin).ok());
  }

  if (auto storage = network::storage_url(text)) {
    const std::string href = storage->href();
    FUZZ_REQUIRE(href.starts_with("https://"));
    FUZZ_REQUIRE(network::storage_url(href).ok());
    FUZZ_REQUIRE(storage->host && strictly_under_storage_domain(*storage->host));
    if (const auto sent = curl_reading(href)) {
      FUZZ_REQUIRE(!sent->credentials);
      FUZZ_REQUIRE(strictly_under_storage_domain(sent->host));
    }
  }

  // The origin and the address split at the first newline, so that both vary.
  const auto split = text.find('\n');
  const std::string_view workspace = split == std::string_view::npos ? "https://acme.example" : text.substr(0, split);
  const std::string_view address = split == std::string_view::npos ? text : text.substr(split + 1);
  if (auto link = links::workspace_link(workspace, address)) {
    FUZZ_REQUIRE(links::workspace_link(workspace, *link).ok());
  }
  return 0;
}
