/*
 * Asks a feed for a newer release and fetches its package. updater() parses the key and the
 * running version once and builds a Client from them, so its methods need not handle a bad
 * configuration. check() turns the manifest into a Release, which the caller passes to download();
 * that returns the bytes only after the signature and the signed version have passed.
 */
#include "app/updates/client.h"

#include "app/updates/signed_version.h"
#include "app/updates/texts.h"
#include "config/build_settings.h"
#include "config/identity.h"

namespace updates {
namespace {

constexpr const char* manifest_path = "/desktop/stable/latest.json";
// A manifest is a few hundred bytes; anything near this is not one.
constexpr std::size_t manifest_limit = std::size_t{1} << 20;

// manifest_path starts with a slash, so a host ending in "//" loses both and the two join with a
// single one.
std::string without_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

Config Config::built_in() {
  return Config{
      .feed = without_trailing_slashes(config::update_host) + manifest_path,
      .public_key = config::update_public_key,
      .current_version = config::version,
  };
}

Client::Client(const Config& config, PublicKey key, Version current)
    : feed_(config.feed),
      schemes_(config.schemes),
      package_limit_(config.package_limit),
      key_(key),
      current_(std::move(current)) {}

model::Result<Client> updater(const Config& config) {
  auto key = parse_public_key(config.public_key);
  auto current = parse_version(config.current_version);
  // Tested before the key and version, so a configuration wrong in both ways reports its address.
  if (!valid_address(config.feed, config.schemes)) return model::Error::invalid(text::address_invalid);
  if (!key || !current) return model::Error::invalid(text::unavailable);
  return Client(config, *key, std::move(*current));
}

model::Result<std::optional<Release>> Client::check() const {
  auto response = get(feed_, schemes_, manifest_limit);
  if (!response) return model::Error::invalid(text::check_failed);
  // 204 is a success without a release; other statuses than 200 are failures.
  if (response->status == 204) return std::optional<Release>();
  if (response->status != 200) return model::Error::invalid(text::check_failed);

  std::string_view body(reinterpret_cast<const char*>(response->body.data()), response->body.size());
  auto release = read_manifest(body, platform_target());
  auto offered = release ? parse_version(release->version) : std::nullopt;
  if (!offered) return model::Error::invalid(text::check_failed);
  // An equal or older version counts as no update: with 1.4.0 running, an offered 1.4.0 or 1.3.9
  // gives none.
  if (precedence(*offered, current_) != std::strong_ordering::greater) return std::optional<Release>();
  return std::optional<Release>(std::move(*release));
}

model::Result<std::vector<std::uint8_t>> Client::download(const Release& release) const {
  auto response = get(release.url, schemes_, package_limit_);
  if (!response || response->status != 200) return model::Error::invalid(text::download_failed);
  auto comment = verified_comment(key_, response->body, release.signature);
  if (!comment) return model::Error::invalid(text::download_failed);
  // The version is taken from the signed comment because no signature checked here covers the
  // manifest's own text.
  if (auto refusal = version_refusal(*comment, release.version, current_)) {
    return model::Error::invalid(text::download_failed, std::move(*refusal));
  }
  return std::move(response->body);
}

}  // namespace updates
