#include "app/updates/manifest.h"

#include <nlohmann/json.hpp>

namespace updates {
namespace {

std::optional<std::string> text_member(const nlohmann::json& object, const char* name) {
  auto member = object.find(name);
  if (member == object.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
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
  auto manifest = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!manifest.is_object()) return std::nullopt;
  auto version = text_member(manifest, "version");
  if (!version) return std::nullopt;

  const nlohmann::json* package = &manifest;
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object()) return std::nullopt;
    auto entry = platforms->find(std::string(target));
    if (entry == platforms->end() || !entry->is_object()) return std::nullopt;
    package = &*entry;
  }
  auto url = text_member(*package, "url");
  auto signature = text_member(*package, "signature");
  if (!url || !signature) return std::nullopt;
  return Release{std::move(*version), std::move(*url), std::move(*signature)};
}

}  // namespace updates
