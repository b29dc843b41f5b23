#include "url/form.h"

#include "url/percent_encoding.h"
#include "model/utf8.h"

namespace url {
namespace {

std::string decode(std::string_view text) {
  std::string plus_as_blank(text);
  for (char& c : plus_as_blank) {
    if (c == '+') c = ' ';
  }
  return model::utf8_lossy(percent_decode(plus_as_blank));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t amp = text.find('&', start);
    std::string_view piece = text.substr(start, amp == text.npos ? text.npos : amp - start);
    if (!piece.empty()) {
      std::size_t equals = piece.find('=');
      pairs.emplace_back(decode(piece.substr(0, equals)),
                         equals == piece.npos ? std::string() : decode(piece.substr(equals + 1)));
    }
    if (amp == text.npos) break;
    start = amp + 1;
  }
  return pairs;
}

}  // namespace url
