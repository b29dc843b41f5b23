/*
 * Reads semantic versions and orders them. `parse_version` cuts the text from the back, build part
 * first, then pre-release, then the three numbers, and gives no partial result when a piece is
 * malformed. `precedence` relies on what parsing guarantees, above all that numeric identifiers
 * carry no leading zeros.
 */
#include "app/updates/version.h"

#include <algorithm>
#include <charconv>

namespace updates {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A lone "0" is allowed; "01" is not.
bool has_leading_zero(std::string_view digits) { return digits.size() > 1 && digits.front() == '0'; }

// A number beyond 64 bits is refused rather than wrapped: 18446744073709551615 is the greatest
// accepted.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (!is_digits(text) || has_leading_zero(text)) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty parts are kept, so "1..2" gives "1", "" and "2", and empty text gives one empty part. That
// is how callers notice stray or trailing separators. The parts are views into `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Numeric identifiers have no leading zeros, so the longer one is greater
// and equal lengths compare digit by digit, whatever their size.
std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  bool a_numeric = is_digits(a);
  bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // "9" against "10" is decided here by length; a plain text comparison would put "10" first.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier comes before one with letters or a hyphen.
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  Version version;
  // The build goes first because it may itself hold a hyphen: in "1.0.0+a-b" there is no
  // pre-release. "1.2.3-rc.1+b5" gives build "b5", pre-release "rc" and "1", then 1.2.3.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    auto build = text.substr(plus + 1);
    for (auto identifier : split(build, '.')) {
      if (!is_identifier(identifier)) return std::nullopt;
    }
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto identifier : split(text.substr(dash + 1), '.')) {
      if (!is_identifier(identifier)) return std::nullopt;
      if (is_digits(identifier) && has_leading_zero(identifier)) return std::nullopt;
      version.pre_release.emplace_back(identifier);
    }
    text = text.substr(0, dash);
  }
  auto numbers = split(text, '.');
  if (numbers.size() != 3) return std::nullopt;
  auto major = parse_number(numbers[0]);
  auto minor = parse_number(numbers[1]);
  auto patch = parse_number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering precedence(const Version& a, const Version& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // False orders before true, so 1.0.0-rc.1, whose list is not empty, comes before 1.0.0. Two
    // releases are equal.
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  auto count = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (auto order = compare_identifiers(a.pre_release[i], b.pre_release[i]); order != 0) return order;
  }
  // When the shared identifiers are equal the longer list is greater: 1.0.0-alpha comes before
  // 1.0.0-alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace updates
