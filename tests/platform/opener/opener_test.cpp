#include "platform/opener/opener.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopOpenerTest, AnAddressNothingHandlesIsAnIoErrorWithTheDesktopsReason) {
  auto opened = platform::opener::desktop().open("corvanta-no-handler-test:nothing");
  ASSERT_FALSE(opened.ok());
  EXPECT_TRUE(opened.error().is(model::Error::Kind::Io));
  ASSERT_FALSE(opened.error().causes().empty());
  EXPECT_TRUE(opened.error().causes().front().starts_with("no program opened the address: "));
}

}  // namespace
