#include "app/identity/proof_key.h"

#include <set>

#include <gtest/gtest.h>

namespace {

TEST(ProofKeyTest, SecretsAreTwoFreshUuidsInSimpleForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string secret = identity::new_secret();
    ASSERT_EQ(secret.size(), 64u);
    EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
    EXPECT_EQ(secret[12], '4') << secret;  // version 4, first UUID
    EXPECT_EQ(secret[44], '4') << secret;  // version 4, second UUID
    seen.insert(secret);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(ProofKeyTest, ChallengeIsUnpaddedUrlSafeBase64OfTheSha256) {
  // The example verifier of RFC 7636, appendix B.
  EXPECT_EQ(identity::code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  for (int i = 0; i < 50; ++i) {
    std::string challenge = identity::code_challenge(identity::new_secret());
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_EQ(challenge.find_first_of("=+/"), std::string::npos) << challenge;
  }
}

}  // namespace
