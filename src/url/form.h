#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace url {

// Reads an application/x-www-form-urlencoded text: pairs split at "&" (empty
// pieces skipped), name and value at the first "=", "+" read as a blank,
// percent-escapes decoded, ill-formed UTF-8 replaced.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view text);

}  // namespace url
