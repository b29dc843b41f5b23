/*
 * Takes a policy apart at its semicolons, extends the sources of each "script-src" directive and
 * joins the pieces again with "; ". Other directives keep their text and order, and empty pieces
 * drop out. `trim` and `split` return views into the caller's text, so that text must outlive
 * them.
 */
#include "platform/embed/policy.h"

#include <algorithm>
#include <vector>

namespace platform::embed {
namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Keeps empty parts: "a;;b" gives "a", "" and "b", and an empty text gives one empty part, so
// callers skip the blanks themselves.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::vector<std::string> sources_of(std::string_view directive_body) {
  std::vector<std::string> sources;
  for (auto word : split(directive_body, ' ')) {
    if (!trim(word).empty()) sources.emplace_back(trim(word));
  }
  return sources;
}

void add_once(std::vector<std::string>& sources, std::string_view source) {
  if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.emplace_back(source);
}

std::string directive(std::string_view name, const std::vector<std::string>& sources) {
  std::string text(name);
  for (const auto& s : sources) text += " " + s;
  return text;
}

}  // namespace

std::string served_policy(std::string_view configured, std::span<const std::string_view> script_digests) {
  if (script_digests.empty()) return std::string(configured);
  std::vector<std::string> directives;
  bool found = false;
  for (auto part : split(configured, ';')) {
    auto text = trim(part);
    if (text.empty()) continue;
    const auto name_end = text.find(' ');
    const auto name = text.substr(0, name_end);
    if (name != "script-src") {
      directives.emplace_back(text);
      continue;
    }
    found = true;
    // A bare "script-src" has no space after its name, and calling substr with npos would throw.
    auto sources = sources_of(name_end == std::string_view::npos ? std::string_view() : text.substr(name_end));
    add_once(sources, "'self'");
    for (auto digest : script_digests) add_once(sources, digest);
    directives.push_back(directive(name, sources));
  }
  // With one digest D, "img-src *" becomes "img-src *; script-src 'self' D".
  if (!found) {
    std::vector<std::string> sources{"'self'"};
    for (auto digest : script_digests) add_once(sources, digest);
    directives.push_back(directive("script-src", sources));
  }
  std::string policy;
  // `policy` is empty only before the first directive, so no separator leads or trails.
  for (const auto& d : directives) policy += (policy.empty() ? "" : "; ") + d;
  return policy;
}

}  // namespace platform::embed
