/*
 * Turns text into a Url and a Url back into text. Parsing cleans the input, reads the scheme, then
 * cuts off the fragment and the query before it looks at the authority and the path, so an "@",
 * ":" or "/" behind "?" or "#" cannot shift the host. Parts are stored in their final form, which
 * lets href and origin simply join them. A refusal at any step gives nullopt, and the partly
 * filled Url is dropped with it.
 */
#include "url/url.h"

#include <array>
#include <utility>
#include <vector>

#include "url/host.h"
#include "url/ascii.h"
#include "url/percent_encoding.h"
#include "model/utf8.h"

namespace url {
namespace {

using ascii::is_alpha;
using ascii::is_digit;
using ascii::lower;

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> default_port;
};

constexpr std::array<SpecialScheme, 5> special_schemes{{
    {"ftp", 21},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

// The comparison is exact, so the scheme must already be in lower case. The pointer refers to the
// static table and stays valid; null means the scheme is not special.
const SpecialScheme* find_special(std::string_view scheme) {
  for (const auto& s : special_schemes) {
    if (s.name == scheme) return &s;
  }
  return nullptr;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

bool double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go; tabs and line breaks
// anywhere are dropped.
std::string prepare(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// The path of a hierarchical URL: "/" and segments, dot segments resolved.
std::string parse_path(std::string_view text) {
  std::vector<std::string> segments;
  std::string buffer;
  // Closes the segment in `buffer`. A dot segment in last place leaves an empty segment, so the
  // path keeps its final "/": "a/b/.." pushes "a" and "b", drops "b", adds "" and becomes "/a/",
  // while "a/./b" becomes "/a/b".
  auto end_segment = [&](bool last) {
    if (double_dot(buffer)) {
      // At the root there is nothing to drop, so surplus ".." segments have no effect.
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (single_dot(buffer)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(std::move(buffer));
    }
    // Needed on every branch: dot segments are still in the buffer, and a moved-from string has no
    // specified content.
    buffer.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '/') {
      end_segment(false);
    } else {
      percent_encode(text.substr(i, 1), EncodeSet::Path, buffer);
    }
  }
  // Runs for empty text too and pushes one empty segment, so the result is at least "/".
  end_segment(true);
  std::string path;
  for (const auto& segment : segments) path += "/" + segment;
  return path;
}

// Splits "user:password@host:port" and fills the URL; false on failure.
bool parse_authority(std::string_view authority, const SpecialScheme* special, Url& url) {
  // The last "@" ends the credentials: "a@b@host" has the user information "a@b" and the host
  // "host".
  std::size_t at = authority.rfind('@');
  if (at != authority.npos) {
    url.at_sign = true;
    std::string_view userinfo = authority.substr(0, at);
    // The first colon splits, so a password may itself hold colons. Without one, `colon` is npos
    // and the whole text becomes the username.
    std::size_t colon = userinfo.find(':');
    percent_encode(userinfo.substr(0, colon), EncodeSet::Userinfo, url.username);
    if (colon != userinfo.npos) percent_encode(userinfo.substr(colon + 1), EncodeSet::Userinfo, url.password);
    authority.remove_prefix(at + 1);
    if (authority.empty()) return false;
  }

  // Colons inside brackets belong to an IPv6 address: in "[::1]:8080" the scan passes over those
  // at 1 and 2 and stops at 5.
  std::size_t port_colon = authority.npos;
  bool in_brackets = false;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) {
      port_colon = i;
      break;
    }
  }
  std::string_view host = authority.substr(0, port_colon);
  if (host.empty() && (special || port_colon != authority.npos)) return false;

  if (port_colon != authority.npos) {
    std::string_view digits = authority.substr(port_colon + 1);
    std::uint32_t port = 0;
    for (char c : digits) {
      if (!is_digit(c)) return false;
      port = port * 10 + static_cast<std::uint32_t>(c - '0');
      // Checked after each digit, so `port` is at most 65535 * 10 + 9 before a refusal and cannot
      // overflow, however many digits follow.
      if (port > 65535) return false;
    }
    // Port 443 is dropped for https but kept for http. A colon without digits, as in "host:",
    // counts as no port.
    if (!digits.empty() && !(special && special->default_port == port)) url.port = static_cast<std::uint16_t>(port);
  }

  auto parsed = parse_host(host, special != nullptr);
  if (!parsed) return false;
  url.host = std::move(*parsed);
  return true;
}

}  // namespace

bool Url::special() const { return find_special(scheme) != nullptr; }

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    // An "@" with empty credentials is not written, so `at_sign` does not survive a round trip
    // through this text.
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path.starts_with("//")) {
    // Without a host, a path such as "//x" would be read back as an authority. "foo:/.//x" parses
    // to the path "//x" again, because the "." segment is dropped.
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (!special() || !host) return "null";
  std::string out = scheme + "://" + *host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

std::optional<Url> parse(std::string_view text) {
  if (!model::is_utf8(text)) return std::nullopt;
  std::string input = prepare(text);
  if (input.find('\\') != input.npos) return std::nullopt;
  // `rest` is a view into `input`, which must stay alive and unchanged until parsing ends.
  std::string_view rest = input;

  Url url;
  if (rest.empty() || !is_alpha(rest.front())) return std::nullopt;
  std::size_t colon = 0;
  while (colon < rest.size() &&
         (is_alpha(rest[colon]) || is_digit(rest[colon]) || rest[colon] == '+' || rest[colon] == '-' ||
          rest[colon] == '.')) {
    ++colon;
  }
  // The loop stops at the first character a scheme cannot hold. Unless that is ":", the text has
  // no scheme and is refused as not absolute.
  if (colon == rest.size() || rest[colon] != ':') return std::nullopt;
  for (char c : rest.substr(0, colon)) url.scheme += lower(c);
  rest.remove_prefix(colon + 1);
  if (url.scheme == "file") return std::nullopt;

  // What follows the path: the query up to "#", then the fragment.
  std::size_t hash = rest.find('#');
  // The fragment goes first because a "?" after "#" belongs to it: "x:a#b?c" has the fragment
  // "b?c" and no query.
  if (hash != rest.npos) {
    url.fragment.emplace();
    percent_encode(rest.substr(hash + 1), EncodeSet::Fragment, *url.fragment);
    rest = rest.substr(0, hash);
  }
  const SpecialScheme* special = find_special(url.scheme);
  std::size_t question = rest.find('?');
  if (question != rest.npos) {
    url.query.emplace();
    percent_encode(rest.substr(question + 1), special ? EncodeSet::SpecialQuery : EncodeSet::Query, *url.query);
    rest = rest.substr(0, question);
  }

  bool authority = rest.starts_with("//");
  if (special && (!authority || rest.substr(2).starts_with("/"))) return std::nullopt;
  if (authority) {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    if (!parse_authority(rest.substr(0, slash), special, url)) return std::nullopt;
    rest = slash == rest.npos ? std::string_view() : rest.substr(slash);
    // A special URL always has a path; "https://host" reads as "https://host/".
    if (!rest.empty() || special) url.path = parse_path(rest.empty() ? rest : rest.substr(1));
  } else if (rest.starts_with("/")) {
    url.path = parse_path(rest.substr(1));
  } else {
    // No segments are split and no dots resolved here: "x:a/../b" keeps the path "a/../b".
    url.opaque_path = true;
    percent_encode(rest, EncodeSet::C0Control, url.path);
  }
  return url;
}

}  // namespace url
