/*
 * Checks how a named message reaches the plugged-in command handler: `on_invoke` passes on the
 * name and arguments, its result tells whether the message was taken as a command, and the answer
 * comes through the responder.
 */
#include "app/app/invoke.h"

#include "app_fixture.h"

namespace {

using app_test::AppFixture;

class InvokeTest : public AppFixture {};

TEST_F(InvokeTest, WithoutAHandlerEveryNameIsLeftToTheShell) {
  auto& app = make_app();
  bool answered = false;
  EXPECT_FALSE(app::on_invoke(app, "snapshot", nlohmann::json::object(), [&](app::Reply) { answered = true; }));
  // A refused message must leave the responder uncalled, so that the caller can still answer it.
  EXPECT_FALSE(answered);
  EXPECT_EQ(app::not_found("Snapshot"), R"(Command "Snapshot" not found)");
  // The length is given because a plain literal would end at the NUL; "snap", the NUL and "shot"
  // make nine characters.
  EXPECT_EQ(app::not_found(std::string("snap\0shot", 9)), R"(Command "snap\u0000shot" not found)");
}

TEST_F(InvokeTest, ThePluggedInHandlerGetsTheMessageAndDecidesWhetherItIsACommand) {
  std::vector<std::pair<std::string, nlohmann::json>> seen;
  hooks_.commands = [&](app::Application&, const std::string& name, const nlohmann::json& args,
                        app::Responder respond) {
    seen.emplace_back(name, args);
    if (name != "retry") return false;
    respond(app::Value{"null"});
    return true;
  };
  auto& app = make_app();
  std::optional<app::Reply> reply;
  EXPECT_TRUE(app::on_invoke(app, "retry", {{"id", "x"}}, [&](app::Reply r) { reply = std::move(r); }));
  ASSERT_TRUE(reply && std::holds_alternative<app::Value>(*reply));
  EXPECT_EQ(std::get<app::Value>(*reply).text(), "null");
  EXPECT_FALSE(app::on_invoke(app, "Retry", nlohmann::json::object(), [](app::Reply) {}));
  // The refused "Retry" reached the hook too: names are not filtered before it.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].second, (nlohmann::json{{"id", "x"}}));
}

}  // namespace
