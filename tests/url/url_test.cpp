/*
 * Feeds tables of inputs to `url::parse` and compares the serialised result, or expects a refusal.
 * The first tests cover http and https, where host, port and path are normalised and ambiguous
 * spellings are refused; a later one shows that other schemes get a looser treatment. Separate
 * tables look at the parsed fields and at the origin, since `href` alone does not show how the
 * parts were told apart.
 */
#include "url/url.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* input;
  const char* href;  // nullptr: refused
};

// Taking the array by reference lets the compiler deduce its length, so a table needs no count or
// end marker.
template <std::size_t N>
void check(const Case (&cases)[N]) {
  for (const auto& c : cases) {
    auto parsed = url::parse(c.input);
    if (c.href == nullptr) {
      // The message calls `href` on the result, which is sound because gtest evaluates it just
      // when the expectation fails, that is when there is a value.
      EXPECT_FALSE(parsed.has_value()) << c.input << " -> " << parsed->href();
    } else if (!parsed) {
      ADD_FAILURE() << c.input << " was refused";
    } else {
      EXPECT_EQ(parsed->href(), c.href) << c.input;
    }
  }
}

TEST(UrlTest, NormalisesSchemeHostPortAndSurroundingSpace) {
  // A port is dropped when it is the default of its own scheme: 443 goes from https, also when
  // written 0443, but 80 stays there. Tabs and newlines vanish even inside the host. The host is
  // percent-decoded before it is normalised, so "x%2Estorage" gains a real dot, while a trailing
  // dot is kept.
  const Case cases[] = {
      {"https://Example.COM/", "https://example.com/"},
      {"  https://example.com  ", "https://example.com/"},
      {"\x01 https://exa\nmple.com/a\tb \x1f", "https://example.com/ab"},
      {"HTTPS://example.com:443/", "https://example.com/"},
      {"https://example.com:0443", "https://example.com/"},
      {"http://example.com:80/", "http://example.com/"},
      {"https://example.com:80/", "https://example.com:80/"},
      {"https://example.com:8443/x", "https://example.com:8443/x"},
      {"https://example.com:/", "https://example.com/"},
      {"https://EXAMPLE.com./", "https://example.com./"},
      {"https://bücher.example/", "https://xn--bcher-kva.example/"},
      {"https://XN--BCHER-KVA.example/", "https://xn--bcher-kva.example/"},
      {"https://ex%61mple.com/", "https://example.com/"},
      {"https://x%2Estorage.example/", "https://x.storage.example/"},
  };
  check(cases);
}

TEST(UrlTest, RefusesWhatIsNoAbsoluteUrlOrLetsParsersDisagree) {
  // Port 65536 is one above the largest 16-bit number. The percent-encoded hosts show that the
  // check for forbidden bytes comes after decoding: "%2F" becomes a slash and is refused.
  const Case cases[] = {
      {"", nullptr},
      {"example.com", nullptr},
      {"1http://example.com/", nullptr},
      {"https://", nullptr},
      {"https://?x", nullptr},
      {"https://:443/", nullptr},
      {"https://user@/", nullptr},
      {"https://example.com:65536/", nullptr},
      {"https://example.com:12a/", nullptr},
      {"https://example.com:-1/", nullptr},
      // Backslashes and missing or extra slashes are read as separators by
      // some parsers and as part of the authority by others.
      {"https://x.storage.example\\@evil.test/", nullptr},
      {"https://example.com\\path", nullptr},
      {"https:example.com", nullptr},
      {"https:/example.com", nullptr},
      {"https:///example.com", nullptr},
      {"file:///etc/passwd", nullptr},
      {"https://example.com/\xff", nullptr},
      // Bytes that a host may not hold, also when percent-encoded.
      {"https://a b/", nullptr},
      {"https://evil.test%2F.example/", nullptr},
      {"https://a%40b/", nullptr},
      {"https://a%00b/", nullptr},
      {"https://a%zzb/", nullptr},
      {"https://a<b/", nullptr},
      {"https://xn--a.example/", nullptr},
  };
  check(cases);
}

TEST(UrlTest, KeepsUserInformationApartFromTheHost) {
  struct UserCase {
    const char* input;
    const char* host;
    const char* username;
    const char* password;
  };
  const UserCase cases[] = {
      {"https://user:pa:ss@example.com/", "example.com", "user", "pa%3Ass"},
      {"https://@example.com/", "example.com", "", ""},
      {"https://:@example.com/", "example.com", "", ""},
      {"https://a@b@example.com/", "example.com", "a%40b", ""},
      {"https://x.storage.example@evil.test/", "evil.test", "x.storage.example", ""},
  };
  for (const auto& c : cases) {
    auto parsed = url::parse(c.input);
    ASSERT_TRUE(parsed) << c.input;
    // The flag is set even when user and password are both empty, where no other field tells that
    // an "@" was there.
    EXPECT_TRUE(parsed->at_sign) << c.input;
    EXPECT_EQ(parsed->host, c.host) << c.input;
    EXPECT_EQ(parsed->username, c.username) << c.input;
    EXPECT_EQ(parsed->password, c.password) << c.input;
  }
  EXPECT_FALSE(url::parse("https://example.com/a@b")->at_sign);
  // Empty user information is left out of the serialised address, so `href` alone would hide it.
  EXPECT_EQ(url::parse("https://@example.com/")->href(), "https://example.com/");
}

// In IPv6 the longest run of zero groups is shortened, and the first of equally long ones:
// 2001:db8:0:0:1:0:0:1 becomes 2001:db8::1:0:0:1, but 1:0:0:2:0:0:0:3 becomes 1:0:0:2::3. An
// embedded IPv4 tail turns into two hex groups, 192.168 into c0a8 and 0.1 into 1.
TEST(UrlTest, ReadsIpAddresses) {
  const Case cases[] = {
      {"https://[::1]/", "https://[::1]/"},
      {"https://[0:0:0:0:0:0:0:1]:8443/", "https://[::1]:8443/"},
      {"https://[2001:DB8:0:0:1:0:0:1]/", "https://[2001:db8::1:0:0:1]/"},
      {"https://[1:0:0:2:0:0:0:3]/", "https://[1:0:0:2::3]/"},
      {"https://[::ffff:192.168.0.1]/", "https://[::ffff:c0a8:1]/"},
      {"https://[1:2:3:4:5:6:7:8]/", "https://[1:2:3:4:5:6:7:8]/"},
      {"https://[::1/", nullptr},
      {"https://[::1]x/", nullptr},
      {"https://[1:2:3:4:5:6:7:8:9]/", nullptr},
      {"https://[1::2::3]/", nullptr},
      {"https://[::ffff:192.168.0.256]/", nullptr},
      {"https://[example.com]/", nullptr},
      {"https://0x7f.1/", "https://127.0.0.1/"},
      {"https://4294967295/", "https://255.255.255.255/"},
      {"https://0300.0250.0.1./", "https://192.168.0.1/"},
      {"https://192.168.0.257/", nullptr},
      {"https://4294967296/", nullptr},
      {"https://1.2.3.09/", nullptr},
      {"https://example.1/", nullptr},
      {"https://1.example/", "https://1.example/"},
  };
  check(cases);
}

TEST(UrlTest, EncodesAndResolvesPathQueryAndFragment) {
  // Dot segments are resolved also when spelled "%2e", and going up from the root stays at the
  // root. The parts escape different characters: a single quote is encoded in the query, while "^"
  // and "|" stay in the path. An existing "%2F" is not decoded.
  const Case cases[] = {
      {"https://example.com", "https://example.com/"},
      {"https://example.com/a/./b/../c", "https://example.com/a/c"},
      {"https://example.com/a/%2e%2E/x", "https://example.com/x"},
      {"https://example.com/../../", "https://example.com/"},
      {"https://example.com/a/..", "https://example.com/"},
      {"https://example.com/a b<>\"`{}^|", "https://example.com/a%20b%3C%3E%22%60%7B%7D^|"},
      {"https://example.com/é", "https://example.com/%C3%A9"},
      {"https://example.com/?a=b c'&x=%2F", "https://example.com/?a=b%20c%27&x=%2F"},
      {"https://example.com?", "https://example.com/?"},
      {"https://example.com#", "https://example.com/#"},
      {"https://example.com/p?q#f g#h", "https://example.com/p?q#f%20g#h"},
      {"https://example.com/x?y=@z#@", "https://example.com/x?y=@z#@"},
  };
  check(cases);
  auto bare = url::parse("https://example.com/");
  // A missing query is told apart from an empty one, so that "?" and "#" with nothing behind them
  // survive serialising.
  EXPECT_FALSE(bare->query.has_value());
  EXPECT_FALSE(bare->fragment.has_value());
  auto empty = url::parse("https://example.com/?#");
  EXPECT_EQ(empty->query, "");
  EXPECT_EQ(empty->fragment, "");
}

TEST(UrlTest, ReadsOtherSchemesWithoutChangingTheirHost) {
  // Unlike with https, the host keeps its capitals and the single quote in the query stays
  // unescaped; the blank is still encoded.
  auto link = url::parse("corvanta-desktop://LOGIN/exchange/?code=a b&state=c'");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->scheme, "corvanta-desktop");
  EXPECT_EQ(link->host, "LOGIN");
  EXPECT_EQ(link->path, "/exchange/");
  EXPECT_EQ(link->query, "code=a%20b&state=c'");
  EXPECT_EQ(link->origin(), "null");

  const Case cases[] = {
      {"Corvanta-Desktop://login/exchange", "corvanta-desktop://login/exchange"},
      {"foo://host", "foo://host"},
      {"foo:///x", "foo:///x"},
      {"foo:/x/../y", "foo:/y"},
      {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"foo://ho st/", nullptr},
      {"foo://:1/", nullptr},
  };
  check(cases);
  EXPECT_TRUE(url::parse("mailto:x")->opaque_path);
  EXPECT_FALSE(url::parse("mailto:x")->host.has_value());
}

TEST(UrlTest, SerialisesTheOrigin) {
  struct OriginCase {
    const char* input;
    const char* origin;
  };
  // User information and the default port do not take part in the origin. Schemes other than http
  // and https give the text "null" here.
  const OriginCase cases[] = {
      {"https://Example.com:443/a?b#c", "https://example.com"},
      {"https://example.com:8443/", "https://example.com:8443"},
      {"https://user:pw@example.com/", "https://example.com"},
      {"http://example.com/", "http://example.com"},
      {"https://[::1]:444/", "https://[::1]:444"},
      {"corvanta-desktop://login/exchange", "null"},
      {"mailto:x@example.com", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(url::parse(c.input)->origin(), c.origin) << c.input;
}

}  // namespace
