#include "app/commands/file_url.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "url/percent_encoding.h"

namespace commands {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<std::filesystem::path> local_path_of(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || !equal_ignoring_case(address.substr(0, colon), "file")) return std::nullopt;
  std::string_view rest = address.substr(colon + 1);
  // A query or fragment is no part of a file's path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const auto host = rest.substr(0, slash);
    if (!host.empty() && !equal_ignoring_case(host, "localhost")) return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    rest = rest.substr(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  const std::string path = url::percent_decode(rest);
  // A decoded NUL would cut the path short wherever it is handed on.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace commands
