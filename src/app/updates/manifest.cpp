#include "app/updates/manifest.h"

#include <map>
#include <optional>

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
  std::optional<std::map<std::string, Package>> platforms;
};

}  // namespace
}  // namespace updates

namespace model {
MODEL_JSON_CODEC(updates::Package);
}  // namespace model

namespace updates {
namespace {

const model::JsonRecord<Package> package_schema("Package", {
    model::json_field<&Package::url>("url"),
    model::json_field<&Package::signature>("signature"),
});

const model::JsonRecord<Feed> feed_schema("Feed", {
    model::json_field<&Feed::version>("version"),
    model::json_field<&Feed::url>("url"),
    model::json_field<&Feed::signature>("signature"),
    model::json_field<&Feed::platforms>("platforms"),
});

}  // namespace
}  // namespace updates

namespace model {
void JsonCodec<updates::Package>::write(JsonWriter& writer, const updates::Package& value) {
  updates::package_schema.write(writer, value);
}
Result<updates::Package> JsonCodec<updates::Package>::read(const JsonValue& value) {
  return updates::package_schema.read(value);
}
}  // namespace model

namespace updates {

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
  if (feed->platforms) {
    auto entry = feed->platforms->find(std::string(target));
    if (entry == feed->platforms->end()) return std::nullopt;
    return Release{std::move(feed->version), std::move(entry->second.url), std::move(entry->second.signature)};
  }
  if (!feed->url || !feed->signature) return std::nullopt;
  return Release{std::move(feed->version), std::move(*feed->url), std::move(*feed->signature)};
}

}  // namespace updates
