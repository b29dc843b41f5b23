/*
 * Checks the two things commands share through the application's state: the signed-in account,
 * handed out as a copy, and the dropped paths, which can each be taken once. Every test builds its
 * state on a store in a temporary folder.
 */
#include "app/app/state.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

class StateTest : public ::testing::Test {
 protected:
  app::AppState make(std::optional<model::Account> account = std::nullopt) {
    auto store = store::Store::open(temp_.path());
    EXPECT_TRUE(store.ok());
    return app::AppState(std::move(store).value(), std::move(account));
  }
  test_support::TempDir temp_;
};

TEST_F(StateTest, AccountIsACopyAndSignOutMeansSignInToContinue) {
  const model::Account ana{"https://firm.example", "u-1", "t-1", "Ana", "Firm"};
  auto state = make(ana);
  // Taken before the sign-out, so work already under way keeps its account when the state loses
  // it.
  auto held = state.account();
  ASSERT_TRUE(held.ok());
  state.set_account(std::nullopt);
  EXPECT_EQ(*held, ana);
  auto after = state.account();
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error().text(), "Sign in to continue");
}

TEST_F(StateTest, DroppedPathsAreTakenAllOrNothing) {
  auto state = make();
  state.add_dropped({"/home/ana/a.pdf", "/home/ana/b.pdf", "/home/ana/c.pdf"});
  struct Case {
    std::vector<std::filesystem::path> paths;
    bool taken;
  };
  // The order counts, as the cases share one state. The refused second case leaves a.pdf in place,
  // the fourth takes a.pdf and b.pdf, the fifth then finds a.pdf gone, and c.pdf is left for the
  // last.
  const Case cases[] = {
      {{}, true},                                        // nothing asked, nothing taken
      {{"/home/ana/a.pdf", "/home/ana/x.pdf"}, false},   // one never dropped: the set stays
      {{"/home/ana/A.pdf"}, false},                      // letter case counts
      {{"/home/ana//a.pdf", "/home/ana/b.pdf/"}, true},  // separators do not
      {{"/home/ana/a.pdf"}, false},                      // already taken
      {{"/home/ana/c.pdf", "/home/ana/c.pdf"}, true},    // listed twice, dropped once
  };
  for (const auto& c : cases) EXPECT_EQ(state.take_dropped(c.paths), c.taken) << ::testing::PrintToString(c.paths);
}

}  // namespace
