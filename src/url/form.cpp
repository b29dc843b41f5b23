/*
 * Converts between form-encoded text and ordered name-value pairs. Reading splits the raw text at
 * its separators first and decodes each part afterwards, so an escaped "&" or "=" stays data;
 * writing escapes both characters inside names and values. Order and repeated names are kept.
 */
#include "url/form.h"

#include "url/percent_encoding.h"
#include "model/utf8.h"

namespace url {
namespace {

std::string decode(std::string_view text) {
  std::string plus_as_blank(text);
  for (char& c : plus_as_blank) {
    // Done before the percent-decoding, so that "%2B" still comes out as a plus and not as a
    // blank.
    if (c == '+') c = ' ';
  }
  return model::utf8_lossy(percent_decode(plus_as_blank));
}

void encode(std::string_view text, std::string& out) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                byte == '*' || byte == '-' || byte == '.' || byte == '_';
    if (kept) {
      out.push_back(c);
    } else if (byte == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0x0F]);
    }
  }
}

}  // namespace

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out.push_back('&');
    encode(pairs[i].first, out);
    out.push_back('=');
    encode(pairs[i].second, out);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  // A start equal to the size is valid: after "a=1&" it is 4, the piece is empty and the loop
  // ends.
  while (start <= text.size()) {
    std::size_t amp = text.find('&', start);
    std::string_view piece = text.substr(start, amp == text.npos ? text.npos : amp - start);
    if (!piece.empty()) {
      std::size_t equals = piece.find('=');
      // Without "=" the whole piece is the name: "a" gives ("a", ""), while "a=b=c" gives ("a",
      // "b=c").
      pairs.emplace_back(decode(piece.substr(0, equals)),
                         equals == piece.npos ? std::string() : decode(piece.substr(equals + 1)));
    }
    if (amp == text.npos) break;
    start = amp + 1;
  }
  return pairs;
}

}  // namespace url
