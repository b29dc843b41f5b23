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

// Writes pairs as an application/x-www-form-urlencoded text: the bytes of
// each name and value kept when they are ASCII letters, digits or one of
// "*-._", a blank written as "+", every other byte as "%" and two upper-case
// hexadecimal digits; "=" inside a pair, "&" between pairs.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace url
