#include "app/network/addresses.h"

#include <gtest/gtest.h>

#include "config/build_settings.h"

namespace {

const char* const not_a_url = "Enter a valid workspace URL";
const char* const not_https_origin = "Use the HTTPS address of your workspace";

TEST(OriginTest, TypedAddressesBecomeAsciiOrigins) {
  struct Case {
    const char* typed;
    const char* origin;
  };
  const Case cases[] = {
      {"https://Acme.Corvanta.com", "https://acme.corvanta.com"},
      {"https://acme.corvanta.com/", "https://acme.corvanta.com"},
      {"  https://acme.corvanta.com/ \n", "https://acme.corvanta.com"},
      {"HTTPS://acme.corvanta.com:443/", "https://acme.corvanta.com"},
      {"https://acme.corvanta.com:8443", "https://acme.corvanta.com:8443"},
      {"https://acme.corvanta.com./", "https://acme.corvanta.com."},
      {"https://bücher.example/", "https://xn--bcher-kva.example"},
      {"https://[::1]:8443/", "https://[::1]:8443"},
      {"https://127.1/", "https://127.0.0.1"},
  };
  for (const auto& c : cases) {
    auto origin = network::origin(c.typed);
    ASSERT_TRUE(origin.ok()) << c.typed << ": " << origin.error().text();
    EXPECT_EQ(*origin, c.origin) << c.typed;
  }
}

TEST(OriginTest, RefusesWhatIsNotAnHttpsOrigin) {
  struct Case {
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"acme.corvanta.com", not_a_url},
      {"", not_a_url},
      {"https://", not_a_url},
      {"https://acme.corvanta.com\\@evil.test/", not_a_url},
      {"https:acme.corvanta.com", not_a_url},
      {"https://acme corvanta.com/", not_a_url},
      {"http://acme.corvanta.com", not_https_origin},
      {"wss://acme.corvanta.com", not_https_origin},
      {"corvanta-desktop://login/exchange", not_https_origin},
      {"https://acme.corvanta.com/app", not_https_origin},
      {"https://acme.corvanta.com//", not_https_origin},
      {"https://user@acme.corvanta.com/", not_https_origin},
      {"https://user:secret@acme.corvanta.com/", not_https_origin},
      {"https://@acme.corvanta.com/", not_https_origin},
      {"https://acme.corvanta.com@evil.test/", not_https_origin},
      {"https://acme.corvanta.com/?", not_https_origin},
      {"https://acme.corvanta.com?x=1", not_https_origin},
      {"https://acme.corvanta.com#", not_https_origin},
      {"https://acme.corvanta.com/#top", not_https_origin},
  };
  for (const auto& c : cases) {
    auto origin = network::origin(c.typed);
    ASSERT_FALSE(origin.ok()) << c.typed << " -> " << *origin;
    EXPECT_TRUE(origin.error().is(model::Error::Kind::Invalid)) << c.typed;
    EXPECT_EQ(origin.error().text(), c.message) << c.typed;
  }
}

TEST(StorageUrlTest, AcceptsAddressesStrictlyUnderTheStorageDomainUnchanged) {
  const std::string domain = config::storage_domain;
  const std::string signed_query =
      "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIA%2F20240101%2Fus-east-1%2Fs3%2Faws4_request"
      "&X-Amz-Date=20240101T000000Z&X-Amz-Expires=900&X-Amz-SignedHeaders=host%3Bx-amz-checksum-sha256"
      "&X-Amz-Signature=" + std::string(64, 'a') + "&partNumber=2&uploadId=" + std::string(200, 'Z');
  const std::string cases[] = {
      "https://bucket." + domain + "/tenant/file.pdf?" + signed_query,
      "https://a.b." + domain + ":8443/x",
      "https://bucket." + domain,
  };
  for (const auto& text : cases) {
    auto address = network::storage_url(text);
    ASSERT_TRUE(address.ok()) << text;
    EXPECT_EQ(address->href(), text.find('/', 8) == std::string::npos ? text + "/" : text);
  }
  auto upper = network::storage_url("https://Bucket." + domain + "/x");
  ASSERT_TRUE(upper.ok());
  EXPECT_EQ(*upper->host, "bucket." + domain);
  auto encoded = network::storage_url("https://bucket%2E" + domain + "/x");
  ASSERT_TRUE(encoded.ok());
  EXPECT_EQ(*encoded->host, "bucket." + domain);
}

TEST(StorageUrlTest, RefusesEverythingElse) {
  const std::string domain = config::storage_domain;
  const std::string cases[] = {
      "",
      "bucket." + domain + "/x",
      "http://bucket." + domain + "/x",
      "ftp://bucket." + domain + "/x",
      "https://" + domain + "/x",
      "https://" + domain + "./x",
      "https://bucket." + domain + "./x",
      "https://bucket." + domain + ".evil.test/x",
      "https://evil" + domain + "/x",
      "https://evil.test/" + domain,
      "https://evil.test/?." + domain,
      "https://evil.test#." + domain,
      "https://user@bucket." + domain + "/x",
      "https://user:pw@bucket." + domain + "/x",
      "https://@bucket." + domain + "/x",
      "https://bucket." + domain + "@evil.test/x",
      "https://x." + domain + "\\@evil.test/",
      "https://bucket." + domain + "/x#",
      "https://bucket." + domain + "/x#part",
      "https://bucket%2F." + domain + "/x",
      "https://evil.test%2F." + domain + "/x",
      "https://[::1]/x",
      "https://127.0.0.1/x",
  };
  for (const auto& text : cases) {
    auto address = network::storage_url(text);
    ASSERT_FALSE(address.ok()) << text;
    EXPECT_TRUE(address.error().is(model::Error::Kind::Invalid)) << text;
    EXPECT_EQ(address.error().text(), "The upload address is invalid") << text;
  }
}

}  // namespace
