// Two processes: a later launch hands its links over to the first.
#include <signal.h>

#include <gtest/gtest.h>

#include "process.h"
#include "support/temp_dir.h"

namespace {

using app_test::Process;

// CORVANTA_TEST_BINARY_DIR must be set for the test run, as a std::string cannot be built from a
// null pointer.
std::string probe() { return std::string(std::getenv("CORVANTA_TEST_BINARY_DIR")) + "/tests/app/app/instance_probe"; }

TEST(LaunchesTest, ALaterLaunchHandsItsLinksToTheFirstAndEndsWithZero) {
  test_support::TempDir temp;
  // Both launches name this same folder, which is how the second one finds the first.
  const std::string folder = (temp.path() / "instance").string();
  const std::string own_link = "corvanta-desktop://login/exchange?code=first&state=s1";
  Process first({probe(), folder, own_link}, {});
  // Only after this line is the first process sure to be the one that accepts launches.
  ASSERT_TRUE(first.wait_for_output("listening")) << first.output();
  // A link in the first launch's own arguments is handled as well.
  ASSERT_TRUE(first.wait_for_output("link " + own_link)) << first.output();

  const std::string link = "corvanta-desktop://login/exchange?code=c&state=s2";
  Process second({probe(), folder, "--background", link, "notes.pdf"}, {});
  EXPECT_EQ(second.wait_exit(), 0) << second.output();

  ASSERT_TRUE(first.wait_for_output("link " + link)) << first.output();
  ASSERT_TRUE(first.wait_for_output("show")) << first.output();
  // `output` holds just what the waits have read so far, so these checks for absent text come
  // after the waits for the link and for "show".
  EXPECT_EQ(first.output().find("link notes.pdf"), std::string::npos);
  EXPECT_EQ(first.output().find("link --background"), std::string::npos);
  EXPECT_EQ(first.output().find("hide"), std::string::npos) << "a later --background must not hide the window";
}

}  // namespace
