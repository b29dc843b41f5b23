// Every address that comes from outside: the URL reader, the workspace origin
// a user types, the storage address the workspace hands out and the link the
// page asks to open. A parsed URL serialises to text that parses back to the
// same text, and a checked address keeps what it was checked for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/network/addresses.h"
#include "check.h"
#include "links/workspace_link.h"
#include "url/url.h"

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
    FUZZ_REQUIRE(storage->href().starts_with("https://"));
    FUZZ_REQUIRE(network::storage_url(storage->href()).ok());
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
