/*
 * Makes random UUIDs and parses their usual spellings into 16 bytes. `parse_uuid` picks the
 * spelling by length and wrapping, then leaves the digits to `parse_digits`.
 */
#include "model/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <openssl/rand.h>

#include "model/encoding.h"

namespace model {
namespace {

// Fills the whole buffer or ends the process, so callers have no failure to handle. getrandom may
// deliver fewer bytes than asked or be interrupted by a signal, hence the loop.
void random_bytes(std::uint8_t* out, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t got = getrandom(out + filled, size - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      break;
    }
  }
  if (filled == size) return;
  // Refills the buffer from its start, replacing whatever getrandom had delivered.
  if (RAND_bytes(out, static_cast<int>(size)) == 1) return;
  // Identifiers that are not random could collide with stored rows; there is
  // no sound way to go on.
  std::fputs("no source of random numbers\n", stderr);
  std::abort();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 32 hex digits, with hyphens exactly where the hyphenated form has
// them when `hyphenated`.
std::optional<std::array<std::uint8_t, 16>> parse_digits(std::string_view text, bool hyphenated) {
  // The caller must have checked the length: 32 characters, or 36 with hyphens. More digits would
  // index past the array.
  std::array<std::uint8_t, 16> bytes{};
  std::size_t digit = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    int value = hex_value(text[i]);
    if (value < 0) return std::nullopt;
    // The first digit of a pair moves up when the second arrives: "4f" gives 04, then 4F.
    bytes[digit / 2] = static_cast<std::uint8_t>(bytes[digit / 2] << 4 | value);
    ++digit;
  }
  return bytes;
}

}  // namespace

std::string new_uuid() {
  std::array<std::uint8_t, 16> bytes;
  random_bytes(bytes.data(), bytes.size());
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
  std::string digits = hex(bytes);
  // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12.
  return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" + digits.substr(16, 4) +
         "-" + digits.substr(20);
}

std::optional<std::array<std::uint8_t, 16>> parse_uuid(std::string_view text) {
  constexpr std::string_view urn = "urn:uuid:";
  if (text.size() == 32) return parse_digits(text, false);
  if (text.size() == 36) return parse_digits(text, true);
  // 38 is the hyphenated 36 plus two braces. The urn prefix below is matched in lower case only.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') return parse_digits(text.substr(1, 36), true);
  if (text.size() == urn.size() + 36 && text.starts_with(urn)) return parse_digits(text.substr(urn.size()), true);
  return std::nullopt;
}

}  // namespace model
