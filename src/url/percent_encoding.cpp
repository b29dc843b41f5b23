/*
 * Writes and reads percent-escapes byte by byte. Encoding asks whether a byte belongs to the set
 * of the URL part at hand; the sets for query, path and userinfo build on one another, while the
 * fragment has its own. Decoded output may hold any byte, so it need not be valid UTF-8.
 */
#include "url/percent_encoding.h"

#include <string_view>

namespace url {
namespace {

constexpr std::string_view in_fragment = " \"<>`";
constexpr std::string_view in_query = " \"#<>";
constexpr std::string_view in_path_only = "?`{}";
constexpr std::string_view in_userinfo_only = "/:;=@[\\]^|";

bool among(unsigned char byte, std::string_view set) { return set.find(static_cast<char>(byte)) != set.npos; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool needs_encoding(unsigned char byte, EncodeSet set) {
  // Control characters, DEL and the bytes of non-ASCII characters are encoded in every set. "%" is
  // in none of them, so escapes already in the text are not encoded a second time.
  if (byte < 0x20 || byte > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control: return false;
    case EncodeSet::Fragment: return among(byte, in_fragment);
    case EncodeSet::Query: return among(byte, in_query);
    case EncodeSet::SpecialQuery: return among(byte, in_query) || byte == '\'';
    case EncodeSet::Path: return among(byte, in_query) || among(byte, in_path_only);
    case EncodeSet::Userinfo:
      return among(byte, in_query) || among(byte, in_path_only) || among(byte, in_userinfo_only);
  }
  return true;
}

}  // namespace

void percent_encode(std::string_view text, EncodeSet set, std::string& out) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (needs_encoding(byte, set)) {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 0xF];
    } else {
      out += c;
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decoded bytes are not read again: "%2541" gives "%41", not "A". The bound requires both
    // digits to exist, so "%4" at the end stays.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace url
