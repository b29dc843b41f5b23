#include "platform/file_chooser/file_chooser.h"

#include <gtest/gtest.h>

namespace {

TEST(FileChooserTest, FilterGlobsMatchEveryLetterCase) {
  EXPECT_EQ(platform::file_chooser::any_case_glob("pdf"), "*.[pP][dD][fF]");
  EXPECT_EQ(platform::file_chooser::any_case_glob("mp4"), "*.[mM][pP]4");
  // Glob characters in an extension stand for themselves.
  EXPECT_EQ(platform::file_chooser::any_case_glob("a*"), "*.[aA][*]");
}

}  // namespace
