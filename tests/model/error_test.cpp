#include "model/error.h"

#include <gtest/gtest.h>

#include "model/result.h"

using model::Error;

namespace {

const char* const two_factor_text =
    "Your workspace requires two-factor authentication. Set it up on the Corvanta website, then try again.";

TEST(ErrorTest, DisplayTextsAreFixedWhateverTheCause) {
  struct Case {
    Error error;
    const char* text;
  };
  Case cases[] = {
      {Error::io("disk full"), "Local storage is unavailable"},
      {Error::sql("no row"), "Queue storage is unavailable"},
      {Error::json("missing field `id`"), "Saved data is invalid"},
      {Error::network("timeout"), "The connection failed. Check your internet connection and retry"},
      {Error::api(409), "The server could not accept this request (409)"},
      {Error::two_factor_setup_required(), two_factor_text},
      {Error::sign_in_rejected(), "Sign in again to continue"},
      {Error::invalid("This queue item is unavailable"), "This queue item is unavailable"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
  EXPECT_EQ(std::string(two_factor_text).size(), 101u);
}

TEST(ErrorTest, CausesAreKeptOutermostFirstOnlyForWrappingVariants) {
  Error e = Error::sql("query returned no rows", {"inner"});
  ASSERT_EQ(e.causes().size(), 2u);
  EXPECT_EQ(e.causes()[0], "query returned no rows");
  EXPECT_EQ(e.causes()[1], "inner");
  EXPECT_TRUE(Error::api(500).causes().empty());
  EXPECT_TRUE(Error::invalid("x").causes().empty());
}

TEST(ErrorTest, DebugFormNamesTheVariantAndPayload) {
  EXPECT_EQ(Error::api(404).debug(), "Api(404)");
  EXPECT_EQ(Error::invalid("This queue item is unavailable").debug(), "Invalid(\"This queue item is unavailable\")");
  EXPECT_EQ(Error::sign_in_rejected().debug(), "SignInRejected");
  EXPECT_EQ(Error::two_factor_setup_required().debug(), "TwoFactorSetupRequired");
  EXPECT_EQ(Error::io("gone").debug(), "Io(\"gone\")");
  // A cause may name a file whose name is not UTF-8; its bytes are replaced.
  EXPECT_EQ(Error::io("cannot create /home/ann/caf\xe9: denied").debug(),
            "Io(\"cannot create /home/ann/caf\xEF\xBF\xBD: denied\")");
}

TEST(ErrorTest, FromApiResponseMapsStatusAndTwoFactorCode) {
  const std::string code = R"({"code":"two_factor_setup_required"})";
  struct Case {
    std::uint16_t status;
    std::string body;
    Error::Kind kind;
  };
  const Case cases[] = {
      {401, code, Error::Kind::SignInRejected},
      {401, "", Error::Kind::SignInRejected},
      {403, code, Error::Kind::TwoFactorSetupRequired},
      {403, "  " + code + "\n", Error::Kind::TwoFactorSetupRequired},
      {403, R"({"code":"Two_Factor_Setup_Required"})", Error::Kind::Api},
      {403, R"({"code":"two_factor_setup_required "})", Error::Kind::Api},
      {403, R"({"code":7})", Error::Kind::Api},
      {403, R"({"error":"two_factor_setup_required"})", Error::Kind::Api},
      {403, R"(["two_factor_setup_required"])", Error::Kind::Api},
      {403, R"("two_factor_setup_required")", Error::Kind::Api},
      {403, "", Error::Kind::Api},
      {403, "<html><body>Forbidden</body></html>", Error::Kind::Api},
      {403, code + " trailing", Error::Kind::Api},
      {403, "\xEF\xBB\xBF" + code, Error::Kind::Api},  // a byte order mark is not white space
      {403, R"({"code":"other","code":"two_factor_setup_required"})", Error::Kind::TwoFactorSetupRequired},
      {403, R"({"code":"two_factor_setup_required","code":"other"})", Error::Kind::Api},
      {500, code, Error::Kind::Api},
      {404, "not json", Error::Kind::Api},
  };
  for (const auto& c : cases) {
    Error e = Error::from_api_response(c.status, c.body);
    EXPECT_EQ(e.kind(), c.kind) << c.status << " " << c.body;
    if (c.kind == Error::Kind::Api) {
      EXPECT_EQ(e.status(), c.status);
      EXPECT_EQ(e.text(), "The server could not accept this request (" + std::to_string(c.status) + ")");
    }
  }
}

TEST(ResultTest, CarriesValueOrError) {
  model::Result<int> good = 4;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 4);
  model::Result<int> bad = Error::api(500);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().status(), 500);
  model::Status done;
  EXPECT_TRUE(done.ok());
  model::Status failed = Error::sign_in_rejected();
  EXPECT_TRUE(failed.error().is(Error::Kind::SignInRejected));
}

}  // namespace
