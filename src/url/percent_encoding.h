#pragma once

#include <string>
#include <string_view>

namespace url {

// The byte sets that the URL rules percent-encode in each part of a URL.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Appends `text` to `out`, writing each byte of the set as "%" and two
// upper-case hexadecimal digits.
void percent_encode(std::string_view text, EncodeSet set, std::string& out);
// Replaces each "%" followed by two hexadecimal digits by that byte; any
// other "%" stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace url
