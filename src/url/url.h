#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url {

// An absolute URL read by the web's URL rules; every part is held in the
// ASCII, percent-encoded form in which it is serialised again.
struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  // An "@" ended an authority part, even one with empty credentials; callers
  // that refuse user information refuse this too, since other parsers read
  // the text before it as a host.
  bool at_sign = false;
  // A domain in lower-case ASCII, a dotted IPv4 address or "[" IPv6 "]"; for
  // schemes other than http(s), ws(s) and ftp the host as written
  // (percent-encoded). None when the URL has no authority.
  std::optional<std::string> host;
  // None when absent or equal to the scheme's default.
  std::optional<std::uint16_t> port;
  // "/" and the segments, dot segments resolved; or the opaque path of a URL
  // such as "mailto:x" when `opaque_path` is set.
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query;     // without "?"; "" for a bare "?"
  std::optional<std::string> fragment;  // without "#"; "" for a bare "#"

  bool operator==(const Url&) const = default;

  // http, https, ws, wss or ftp.
  bool special() const;
  // The whole URL as text: what a checked address is handed on as.
  std::string href() const;
  // The ASCII serialisation of the origin: scheme, "://", host and a
  // non-default port; "null" for URLs without a network origin.
  std::string origin() const;
};

// Parses `text` as an absolute URL. Beyond the standard's failures it
// refuses text that is not UTF-8, any backslash, a special scheme not
// followed by exactly "//", and "file" URLs: the forms on which parsers
// disagree about the host.
std::optional<Url> parse(std::string_view text);

}  // namespace url
