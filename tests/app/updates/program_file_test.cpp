/*
 * Checks updates::restart, which replaces the calling process and returns only when that fails.
 * The first test therefore calls it in a forked child and judges by the new program's output and
 * exit status.
 */
#include "app/updates/program_file.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace {

TEST(RestartTest, RunsTheProgramFileAgainWithItsArguments) {
  test_support::TempDir folder;
  auto program = folder.path() / "corvanta";
  auto output = folder.path() / "arguments";
  // Each argument gets a line of its own, so "two words" on one line shows that it was not split.
  // "$@" leaves out the program name.
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << output.string() << "'\n";
  std::filesystem::permissions(program, std::filesystem::perms(0755));

  pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Exit status 2 or 3 means that restart came back. _exit keeps the child from running the exit
    // handlers it inherited from the test process.
    auto status = updates::restart({.program = program, .arguments = {"corvanta", "--background", "two words"}});
    ::_exit(status.ok() ? 3 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(output);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "--background\ntwo words\n");
}

TEST(RestartTest, MissingProgramIsAnError) {
  test_support::TempDir folder;
  auto status = updates::restart({.program = folder.path() / "missing", .arguments = {"corvanta"}});
  EXPECT_FALSE(status.ok());
}

}  // namespace
