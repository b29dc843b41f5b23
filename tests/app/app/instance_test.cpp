/*
 * Checks which path a start uses: the windowed program itself until a launcher lies in the same
 * folder, then the launcher.
 */
#include "app/app/instance.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The file gets no execute permission; its presence alone decides.
void touch(const fs::path& path) { std::ofstream(path) << "#!/bin/sh\n"; }

TEST(LaunchPathTest, StartsGoThroughTheLauncherBesideTheWindowedProgramWhereThereIsOne) {
  test_support::TempDir temp;
  const auto program = temp.path() / app::windowed_file;
  touch(program);
  EXPECT_EQ(app::launch_path(program), program);

  touch(temp.path() / app::launcher_file);
  EXPECT_EQ(app::launch_path(program), temp.path() / app::launcher_file);
}

}  // namespace
