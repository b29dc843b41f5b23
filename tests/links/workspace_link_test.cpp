#include "links/workspace_link.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* workspace = "https://app.corvanta.com";

TEST(WorkspaceLinkTest, AcceptsAddressesOfTheWorkspaceAsReSerialised) {
  struct Case {
    const char* address;
    const char* opened;
  };
  const Case cases[] = {
      {"https://app.corvanta.com/clients/42?tab=files#top", "https://app.corvanta.com/clients/42?tab=files#top"},
      {"https://APP.Corvanta.COM/x", "https://app.corvanta.com/x"},
      {"https://app.corvanta.com:443/x", "https://app.corvanta.com/x"},
      {"https://@app.corvanta.com/x", "https://app.corvanta.com/x"},
      {"  https://app.corvanta.com/a/../b c\n", "https://app.corvanta.com/b%20c"},
      {"https://app.corvanta.com", "https://app.corvanta.com/"},
  };
  for (const auto& c : cases) {
    auto link = links::workspace_link(workspace, c.address);
    ASSERT_TRUE(link.ok()) << c.address << ": " << link.error().debug();
    EXPECT_EQ(*link, c.opened) << c.address;
  }
}

TEST(WorkspaceLinkTest, RefusesAddressesOutsideTheWorkspace) {
  const char* cases[] = {
      "http://app.corvanta.com/x",
      "https://app.corvanta.com:8443/x",
      "https://app.corvanta.com.evil.example/x",
      "https://evil.example/https://app.corvanta.com",
      "https://app.corvanta.com@evil.example/x",
      "https://user@app.corvanta.com/x",
      "https://:secret@app.corvanta.com/x",
      "https://user:secret@app.corvanta.com/x",
      "javascript:alert(1)",
      "data:text/html,hello",
  };
  for (const char* address : cases) {
    auto link = links::workspace_link(workspace, address);
    ASSERT_FALSE(link.ok()) << address;
    EXPECT_EQ(link.error().text(), "This link is outside your workspace") << address;
  }
}

TEST(WorkspaceLinkTest, RefusesTextThatIsNoAbsoluteAddress) {
  const char* cases[] = {
      "/clients/42",
      "clients/42",
      "not a link",
      "",
      "https://app.corvanta.com\\@evil.example/",
      "https:\\\\app.corvanta.com\\x",
      "https:app.corvanta.com/x",
      "https://app.corvanta.com:99999/x",
  };
  for (const char* address : cases) {
    auto link = links::workspace_link(workspace, address);
    ASSERT_FALSE(link.ok()) << address;
    EXPECT_EQ(link.error().text(), "This link is unavailable") << address;
  }
}

TEST(WorkspaceLinkTest, AWorkspaceOnAnotherPortKeepsItInItsOrigin) {
  EXPECT_EQ(*links::workspace_link("https://localhost:8443", "https://localhost:8443/x"), "https://localhost:8443/x");
  EXPECT_FALSE(links::workspace_link("https://localhost:8443", "https://localhost/x").ok());
}

}  // namespace
