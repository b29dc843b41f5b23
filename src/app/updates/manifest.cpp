#include "app/updates/manifest.h"

#include <optional>
#include <vector>

#include "model/json_codec.h"

namespace updates {
namespace {

struct Package {
  std::string url;
  std::string signature;
};

struct Feed {
  std::string version;
  std::optional<std::string> url;
  std::optional<std::string> signature;
};

const model::JsonRecord<Package> package_schema("Package", {
    model::json_field<&Package::url>("url"),
    model::json_field<&Package::signature>("signature"),
});

const model::JsonRecord<Feed> feed_schema("Feed", {
    model::json_field<&Feed::version>("version"),
    model::json_field<&Feed::url>("url"),
    model::json_field<&Feed::signature>("signature"),
});

// The values of the members of `object` named `name`, each repeat included.
std::vector<const model::JsonValue*> members_named(const model::JsonValue& object, std::string_view name) {
  std::vector<const model::JsonValue*> found;
  for (const auto& member : object.members()) {
    if (member.name == name) found.push_back(&member.value);
  }
  return found;
}

// The package of `target` in the "platforms" object; only that entry is
// read, strictly, so that a malformed entry for another computer does not
// cost this one its updates. None when "platforms" or the entry is missing,
// given twice or not what it should be.
std::optional<Package> platform_package(const model::JsonValue& platforms, std::string_view target) {
  if (!platforms.is(model::JsonValue::Kind::Object)) return std::nullopt;
  const auto entries = members_named(platforms, target);
  if (entries.size() != 1) return std::nullopt;
  auto package = package_schema.read(*entries.front());
  if (!package) return std::nullopt;
  return std::move(package).value();
}

}  // namespace

std::string_view platform_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
#error "no update feed entry for this processor"
#endif
}

std::optional<Release> read_manifest(std::string_view text, std::string_view target) {
  auto value = model::parse_json(text);
  if (!value) return std::nullopt;
  auto feed = feed_schema.read(*value);
  if (!feed) return std::nullopt;
  const auto platforms = members_named(*value, "platforms");
  if (platforms.size() > 1) return std::nullopt;
  if (platforms.size() == 1) {
    auto package = platform_package(*platforms.front(), target);
    if (!package) return std::nullopt;
    return Release{std::move(feed->version), std::move(package->url), std::move(package->signature)};
  }
  if (!feed->url || !feed->signature) return std::nullopt;
  return Release{std::move(feed->version), std::move(*feed->url), std::move(*feed->signature)};
}

}  // namespace updates
