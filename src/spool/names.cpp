/*
 * Checks and extracts file names from their text alone, without looking at the disk.
 */
#include "spool/names.h"

#include <algorithm>
#include <string_view>

#include "model/uuid.h"

namespace spool::detail {

bool is_item_id(std::string_view name) {
  return name.size() == 36 && model::is_uuid(name) &&
         std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'F'; });
}

std::optional<std::string> last_component(const std::filesystem::path& path) {
  std::string_view text = path.native();
  // Endings can alternate, hence the loop: "a/b/./" loses "/", then "/.", which leaves "a/b" and
  // the name "b".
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
  // The root "/" has been stripped to nothing by now, so it ends here too.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

}  // namespace spool::detail
