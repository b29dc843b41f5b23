#include "model/json_exact.h"

#include <bit>
#include <cstring>

#include "model/utf8.h"

namespace model {
namespace {

constexpr std::uint64_t ones = 0x0101010101010101u;
constexpr std::uint64_t highs = 0x8080808080808080u;

std::uint64_t zero_bytes(std::uint64_t word) { return (word - ones) & ~word & highs; }

static_assert(std::endian::native == std::endian::little, "the first byte of a word read from text is its lowest");

// Marks the high bit of each of the 8 bytes that the writer escapes: a
// quotation mark, a backslash or a control character below 0x20. A byte
// above a marked one may be marked wrongly (the borrow runs upwards), so
// only the lowest mark is to be trusted.
std::uint64_t escaped_bytes(std::uint64_t word) {
  const std::uint64_t below_space = (word - 0x20 * ones) & ~word & highs;
  return below_space | zero_bytes(word ^ ('"' * ones)) | zero_bytes(word ^ ('\\' * ones));
}

bool needs_escape(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // the writer writes lower case only
}

}  // namespace

bool JsonExactReader::string(std::string* out) {
  if (!take('"')) return false;
  if (out != nullptr) out->clear();
  while (true) {
    // A run of bytes written as they are.
    const std::size_t start = at_;
    std::uint64_t high = 0;
    bool stopped = false;
    while (!stopped && text_.size() - at_ >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text_.data() + at_, 8);
      const std::uint64_t escaped = escaped_bytes(word);
      if (escaped == 0) {
        high |= word & highs;
        at_ += 8;
        continue;
      }
      const int before = std::countr_zero(escaped) / 8;  // bytes ahead of the first that stops the run
      high |= word & highs & ((std::uint64_t{1} << (8 * before)) - 1);
      at_ += static_cast<std::size_t>(before);
      stopped = true;
    }
    while (!stopped && at_ < text_.size() && !needs_escape(static_cast<unsigned char>(text_[at_]))) {
      high |= static_cast<unsigned char>(text_[at_]) & 0x80u;
      ++at_;
    }
    const std::string_view run = text_.substr(start, at_ - start);
    // Escapes stand only for ASCII, so no character spans two runs.
    if (high != 0 && !is_utf8(run)) return false;
    if (out != nullptr) out->append(run);
    if (at_ == text_.size()) return false;
    const char stop = text_[at_++];
    if (stop == '"') return true;
    if (stop != '\\' || !escape(out)) return false;  // a raw control character, or an escape of another form
  }
}

bool JsonExactReader::escape(std::string* out) {
  if (at_ == text_.size()) return false;
  char decoded;
  switch (text_[at_++]) {
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    case 'u': {
      // Only the control characters without a short escape, as "\u00XX".
      if (text_.size() - at_ < 4 || text_[at_] != '0' || text_[at_ + 1] != '0') return false;
      const int high = hex_digit(text_[at_ + 2]);
      const int low = hex_digit(text_[at_ + 3]);
      if (high < 0 || high > 1 || low < 0) return false;
      decoded = static_cast<char>(high * 16 + low);
      if (decoded == '\b' || decoded == '\f' || decoded == '\n' || decoded == '\r' || decoded == '\t') return false;
      at_ += 4;
      break;
    }
    default: return false;
  }
  if (out != nullptr) out->push_back(decoded);
  return true;
}

bool JsonExactReader::number(std::uint64_t max, std::uint64_t* out) {
  const std::size_t start = at_;
  std::uint64_t value = 0;
  while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
    const auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
    ++at_;
  }
  const std::size_t digits = at_ - start;
  if (digits == 0 || (digits > 1 && text_[start] == '0')) return false;
  if (out != nullptr) *out = value;
  return true;
}

}  // namespace model
