/*
 * Checks the error for an address that no program handles, and how a local path becomes a file
 * address for the desktop.
 */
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

#include "platform/opener/local_file.h"

namespace {

TEST(LocalFileTest, TheUriIsMadeFromThePathsBytes) {
  struct Case {
    std::string path;
    const char* uri;
  };
  // A bare # or ? would start a fragment or a query, so both are encoded, while slashes stay.
  // Encoding goes byte by byte: the two bytes C3 BC give %C3%BC, and a lone FC gives %FC.
  const Case cases[] = {
      {"/home/ada/Budget.xlsx", "file:///home/ada/Budget.xlsx"},
      {"/home/ada/Tax 2025 #1?.pdf", "file:///home/ada/Tax%202025%20%231%3F.pdf"},
      {"/home/ada/M\xC3\xBCller.pdf", "file:///home/ada/M%C3%BCller.pdf"},
      {"/home/ada/latin1-\xFC.pdf", "file:///home/ada/latin1-%FC.pdf"},  // not UTF-8: kept as its byte
  };
  for (const auto& c : cases) {
    auto uri = platform::opener::file_uri(c.path);
    ASSERT_TRUE(uri.ok()) << c.path;
    EXPECT_EQ(*uri, c.uri);
  }
  // A file address needs an absolute path, so a relative one is an error.
  auto relative = platform::opener::file_uri("Budget.xlsx");
  ASSERT_FALSE(relative.ok());
  EXPECT_TRUE(relative.error().is(model::Error::Kind::Io));
}

}  // namespace
