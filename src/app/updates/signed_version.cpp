/*
 * Reads the version out of a trusted comment and decides whether a package may replace the running
 * one, answering a refusal as a sentence.
 */
#include "app/updates/signed_version.h"

namespace updates {
namespace {

constexpr std::string_view version_field = "version:";
constexpr std::string_view separators = "\t ";

}  // namespace

std::optional<std::string> signed_version(std::string_view trusted_comment) {
  std::optional<std::string> found;
  while (!trusted_comment.empty()) {
    const auto end = trusted_comment.find_first_of(separators);
    const auto field = trusted_comment.substr(0, end);
    if (field.starts_with(version_field)) {
      // A second version field makes the comment ambiguous, even when both name the same version.
      if (found) return std::nullopt;
      found.emplace(field.substr(version_field.size()));
    }
    if (end == std::string_view::npos) break;
    // In "timestamp:1700000000\tversion:0.1.12" the first field ends at 20, so 21 characters go
    // and "version:0.1.12" is left.
    trusted_comment.remove_prefix(end + 1);
  }
  return found;
}

std::optional<std::string> version_refusal(std::string_view trusted_comment, std::string_view offered,
                                           const Version& running) {
  const auto named = signed_version(trusted_comment);
  if (!named) return "the package's signature names no single version; the feed offers " + std::string(offered);
  // The texts must match exactly: "1.2.0+a" does not match "1.2.0", though their precedence is
  // equal.
  if (*named != offered) {
    return "the package is signed as version " + *named + " but the feed offers it as " + std::string(offered);
  }
  const auto version = parse_version(*named);
  // An unreadable version is refused like an old one, and so is the running version itself.
  if (!version || precedence(*version, running) != std::strong_ordering::greater) {
    return "the package is signed as version " + *named + ", which is not newer than the running one";
  }
  return std::nullopt;
}

}  // namespace updates
