/*
 * Turns the host text of a URL into one canonical spelling, or refuses it. Brackets lead to the
 * IPv6 reader, whose eight numbers are written out again in short form. Other hosts of non-special
 * schemes are only checked and percent-encoded; those of special schemes are percent-decoded,
 * mapped to ASCII, checked for forbidden characters and, when the last label looks numeric, read
 * as IPv4. That order matters, since decoding and mapping can produce characters that the later
 * checks must see.
 */
#include "url/host.h"

#include <array>
#include <cstdint>
#include <vector>

#include <unicode/uidna.h>

#include "url/ascii.h"
#include "url/percent_encoding.h"
#include "model/utf8.h"

namespace url {
namespace {

using ascii::lower;
using ascii::is_digit;

// The explicit length keeps the leading NUL in the set; a view made from the bare literal would
// end at it and be empty.
constexpr std::string_view forbidden_host_points{"\0\t\n\r #/:<>?@[\\]^|", 18};

bool forbidden_in_host(unsigned char c) { return forbidden_host_points.find(static_cast<char>(c)) != std::string_view::npos; }

bool forbidden_in_domain(unsigned char c) { return forbidden_in_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// Never returns an empty list: "" gives one empty part and "a." gives "a" and "", so callers may
// use back() unchecked.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == text.npos ? text.npos : dot - start));
    if (dot == text.npos) return parts;
    start = dot + 1;
  }
}

// ---- IPv6 ------------------------------------------------------------------

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fills `address` from the left: `piece` is the next index, `compress` the index just after a
// "::". For "1::2" the 1 lands in piece 0, the "::" sets both piece and compress to 2, the 2 lands
// in piece 2, and the last step moves it to piece 7.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
  auto end = [&] { return p >= in.size(); };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (!end()) {
    if (piece == 8) return std::nullopt;
    // The separator after a number is consumed further down, so a colon here is the second one of
    // a "::", which may occur only once.
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < 4 && !end() && hex_digit(at(p)) >= 0) {
      value = value * 16 + static_cast<std::uint32_t>(hex_digit(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.' && !end()) {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!end()) {
        std::optional<std::uint32_t> part;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (end() || !is_digit(at(p))) return std::nullopt;
        while (!end() && is_digit(at(p))) {
          std::uint32_t digit = static_cast<std::uint32_t>(at(p) - '0');
          if (!part) {
            part = digit;
          } else if (*part == 0) {
            return std::nullopt;
          } else {
            part = *part * 10 + digit;
          }
          if (*part > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!end() && at(p) == ':') {
      ++p;
      if (end()) return std::nullopt;
    } else if (!end()) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Moves the pieces after "::" to the end, trading places with zeros. For "1::2:3" compress is
    // 2 and piece is 4, so swaps is 2: piece 3 goes to 7, then piece 2 to 6.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::size_t best_start = 8, best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (i == best_start) {
      // A piece before the run has already written its own ":", so one more completes the "::".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    std::uint16_t value = address[i];
    do {
      piece.insert(piece.begin(), digits[value & 0xF]);
      value = static_cast<std::uint16_t>(value >> 4);
    } while (value != 0);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// ---- IPv4 ------------------------------------------------------------------

// A number of an IPv4 address in decimal, octal ("0" prefix) or hexadecimal
// ("0x" prefix); values past 2^32 are clamped, which fails later anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  int radix = 10;
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    in.remove_prefix(2);
    radix = 16;
  } else if (in.size() >= 2 && in[0] == '0') {
    in.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : in) {
    int digit = hex_digit(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;
  }
  return value;
}

// Decides whether a domain must be read as IPv4, ignoring one trailing dot. The digits test is
// separate because "09" is no valid octal number yet counts here, so "a.09" goes to parse_ipv4 and
// is refused instead of passing as a domain.
bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  bool all_digits = !last.empty();
  for (char c : last) all_digits = all_digits && is_digit(c);
  return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// ---- Domains ---------------------------------------------------------------

const UIDNA* uts46() {
  // Opened once, on first use, and shared by all threads. If opening fails, the null stays and
  // every domain that needs the mapping is refused.
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return idna;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  bool plain = true;
  for (char c : domain) plain = plain && static_cast<unsigned char>(c) < 0x80;
  for (auto label : split_dots(domain)) {
    // A label starting with "xn--", in either case, goes through ICU so that its punycode is
    // checked.
    plain = plain && !(label.size() >= 4 && lower(label[0]) == 'x' && lower(label[1]) == 'n' && label[2] == '-' &&
                       label[3] == '-');
  }
  if (plain) {
    // For ASCII without punycode labels the mapping only lower-cases.
    std::string out(domain);
    for (char& c : out) c = lower(c);
    return out.empty() ? std::nullopt : std::optional(out);
  }

  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::nullopt;
  // Lengths are not limited by the URL rules, and hyphen placement is not
  // checked by them.
  constexpr std::uint32_t tolerated = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                      UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                      UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  std::string out(domain.size() * 4 + 64, '\0');
  // If the buffer is too small, the first call reports the length needed and the second runs with
  // it. Overflow must be tested before U_FAILURE, which counts it as a failure too.
  for (int round = 0; round < 2; ++round) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~tolerated) != 0 || length == 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialise_ipv6(*address);
  }
  if (!special) {
    for (char c : input) {
      if (forbidden_in_host(static_cast<unsigned char>(c))) return std::nullopt;
    }
    std::string out;
    // "%" is neither forbidden nor encoded here, so escapes already in an opaque host stay as
    // written.
    percent_encode(input, EncodeSet::C0Control, out);
    return out;
  }
  std::string decoded = percent_decode(input);
  // The size limit keeps the length and the fourfold buffer in domain_to_ascii within int32_t.
  if (decoded.size() > 0x7FFFFF || !model::is_utf8(decoded)) return std::nullopt;
  auto ascii = domain_to_ascii(decoded);
  if (!ascii) return std::nullopt;
  for (char c : *ascii) {
    // Tested on the mapped result: "a%2Fb" arrives here as "a/b" and is refused, as is the "%"
    // left over from "%2541".
    if (forbidden_in_domain(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace url
