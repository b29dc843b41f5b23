// The update feed: its manifest, the version it offers and the signature of
// the package. Versions are ordered consistently, no signature that the feed
// could send verifies a package under a key that did not make it, and the
// version a trusted comment names is written in it.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/updates/manifest.h"
#include "app/updates/minisign.h"
#include "app/updates/signed_version.h"
#include "app/updates/version.h"
#include "check.h"

namespace {

// A key whose secret half nobody holds.
const char* const unrelated_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODNERkZFRENDNTFFQkI1NwpSV1JYdXg3RjNQN2ZnL2V6cjVCZTYvZzdPdithT0d5UHN4T0ZpS1ZRTGRIcGFVUVlnb1N6YWxZRgo=";

void check_versions(std::string_view text) {
  const auto split = text.find(' ');
  if (split == std::string_view::npos) return;
  const auto a = updates::parse_version(text.substr(0, split));
  const auto b = updates::parse_version(text.substr(split + 1));
  if (!a || !b) return;
  const auto forward = updates::precedence(*a, *b);
  const auto backward = updates::precedence(*b, *a);
  FUZZ_REQUIRE((forward < 0) == (backward > 0));
  FUZZ_REQUIRE((forward == 0) == (backward == 0));
  FUZZ_REQUIRE(updates::precedence(*a, *a) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto release = updates::read_manifest(text, updates::platform_target())) {
    (void)updates::parse_version(release->version);
    static const auto key = updates::parse_public_key(unrelated_key);
    FUZZ_REQUIRE(key.has_value());
    const std::span<const std::uint8_t> package(data, size);
    FUZZ_REQUIRE(!updates::verify(*key, package, release->signature));
  }

  (void)updates::parse_version(text);
  check_versions(text);
  if (auto version = updates::signed_version(text)) {
    FUZZ_REQUIRE(text.find("version:" + *version) != std::string_view::npos);
  }
  (void)updates::parse_public_key(text);
  return 0;
}
