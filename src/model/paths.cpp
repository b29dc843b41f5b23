#include "model/paths.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace model {
namespace {

// Hands each component of a path as the comparison sees it to `visit`: a
// leading "/" is one, empty components and "." after the first component
// are none.
template <typename Visit>
void each_component(const std::filesystem::path& path, Visit visit) {
  std::string_view text = path.native();
  if (text.starts_with('/')) visit(std::string_view("/"));
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    // A leading "." says the path is relative to the current folder; later
    // ones say nothing.
    bool leading_dot = part == "." && start == 0;
    if (!part.empty() && (part != "." || leading_dot)) visit(part);
    start = end + 1;
  }
}

std::vector<std::string_view> components(const std::filesystem::path& path) {
  std::vector<std::string_view> out;
  each_component(path, [&out](std::string_view part) { out.push_back(part); });
  return out;
}

std::optional<std::filesystem::path> resolved(const std::filesystem::path& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  if (error) return std::nullopt;
  auto result = std::filesystem::weakly_canonical(absolute, error);
  if (error) return std::nullopt;
  return result;
}

}  // namespace

bool lies_below(const std::filesystem::path& root, const std::filesystem::path& path, std::size_t depth) {
  const auto resolved_root = resolved(root);
  const auto resolved_path = resolved(path);
  if (!resolved_root || !resolved_path) return false;
  const auto outer = components(*resolved_root);
  const auto inner = components(*resolved_path);
  return inner.size() == outer.size() + depth && std::equal(outer.begin(), outer.end(), inner.begin());
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a) == components(b);
}

std::string path_key(const std::filesystem::path& path) {
  // No component holds a "/", so joining them with one keeps them apart.
  std::string key;
  key.reserve(path.native().size() + 2);
  each_component(path, [&key](std::string_view component) {
    key += component;
    key += '/';
  });
  return key;
}

bool resolves(const std::filesystem::path& path) { return resolved(path).has_value(); }

}  // namespace model
