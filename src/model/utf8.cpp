/*
 * Checks, repairs, decodes and encodes UTF-8. The checking and decoding loops share `sequence_at`,
 * which judges the bytes at one position and says how far to advance, so they agree on what is
 * ill-formed and how many replacement characters it yields. Its length is at least 1, so those
 * loops always move on.
 */
#include "model/utf8.h"

#include <cstddef>

namespace model {
namespace {

struct Sequence {
  bool well_formed;
  // The whole sequence, or else its longest ill-formed start (at least one
  // byte), which becomes one replacement character.
  std::size_t length;
};

// Needs `at < text.size()`. The lead byte sets the length, and the second byte has narrower bounds
// after some leads: E0 and F0 would otherwise allow overlong forms, ED surrogates and F4 values
// above U+10FFFF.
Sequence sequence_at(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return {true, 1};
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or anything from F5 up cannot begin a sequence, so it is
    // consumed alone.
    return {false, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return {false, i};
    unsigned char b = byte(at + i);
    // The offending byte is left out of the length and judged afresh as a possible lead. For E2 82
    // 41 the result is 2, and 41 is then read as "A".
    if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return {false, i};
  }
  return {true, length};
}

}  // namespace

bool is_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    Sequence sequence = sequence_at(text, at);
    if (!sequence.well_formed) return false;
    at += sequence.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    Sequence sequence = sequence_at(text, at);
    if (sequence.well_formed) {
      out.append(text.substr(at, sequence.length));
    } else {
      // U+FFFD takes three bytes, so the output can outgrow the space reserved.
      out += "\xEF\xBF\xBD";
    }
    at += sequence.length;
  }
  return out;
}

std::u32string utf8_decode(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) {
    Sequence sequence = sequence_at(text, at);
    if (!sequence.well_formed) {
      out.push_back(U'\uFFFD');
    } else {
      auto lead = static_cast<unsigned char>(text[at]);
      // The shift leaves the payload bits of the lead: 1F, 0F or 07 for lengths 2, 3 and 4. E2 82
      // AC starts as 2, becomes 82 and then 20AC, the euro sign.
      char32_t value = sequence.length == 1 ? lead : lead & (0x7F >> sequence.length);
      for (std::size_t i = 1; i < sequence.length; ++i) {
        value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
      }
      out.push_back(value);
    }
    at += sequence.length;
  }
  return out;
}

// Expects Unicode scalar values, as `utf8_decode` yields them. U+20AC falls in the three-byte
// range and becomes E2 82 AC.
std::string utf8_encode(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool code_points_over(std::string_view text, std::size_t limit) {
  // A code point takes at least one byte, so a text of at most `limit` bytes cannot exceed it and
  // needs no counting.
  if (text.size() <= limit) return false;
  // Each code point begins with the one byte that is not a continuation byte.
  std::size_t count = 0;
  for (char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  return count > limit;
}

}  // namespace model
