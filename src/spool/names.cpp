#include "spool/names.h"

#include <string_view>

namespace spool::detail {

std::optional<std::string> last_component(const std::filesystem::path& path) {
  std::string_view text = path.native();
  for (;;) {
    if (text.ends_with('/')) {
      text.remove_suffix(1);
    } else if (text.ends_with("/.")) {
      text.remove_suffix(2);
    } else {
      break;
    }
  }
  const auto slash = text.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

}  // namespace spool::detail
