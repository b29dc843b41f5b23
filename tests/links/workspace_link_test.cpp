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

TEST(WorkspaceLinkTest, RefusesOtherAddresses) {
  constexpr const char* outside = "This link is outside your workspace";
  constexpr const char* unavailable = "This link is unavailable";
  struct Case {
    const char* address;
    const char* error;
  };
  const Case cases[] = {
      {"http://app.corvanta.com/x", outside},
      {"https://app.corvanta.com:8443/x", outside},
      {"https://app.corvanta.com.evil.example/x", outside},
      {"https://evil.example/https://app.corvanta.com", outside},
      {"https://app.corvanta.com@evil.example/x", outside},
      {"https://user@app.corvanta.com/x", outside},
      {"https://:secret@app.corvanta.com/x", outside},
      {"https://user:secret@app.corvanta.com/x", outside},
      {"javascript:alert(1)", outside},
      {"data:text/html,hello", outside},
      {"/clients/42", unavailable},
      {"clients/42", unavailable},
      {"not a link", unavailable},
      {"", unavailable},
      {"https://app.corvanta.com\\@evil.example/", unavailable},
      {"https:\\\\app.corvanta.com\\x", unavailable},
      {"https:app.corvanta.com/x", unavailable},
      {"https://app.corvanta.com:99999/x", unavailable},
  };
  for (const auto& c : cases) {
    auto link = links::workspace_link(workspace, c.address);
    ASSERT_FALSE(link.ok()) << c.address;
    EXPECT_EQ(link.error().text(), c.error) << c.address;
  }
}

TEST(WorkspaceLinkTest, AWorkspaceOnAnotherPortKeepsItInItsOrigin) {
  EXPECT_EQ(*links::workspace_link("https://localhost:8443", "https://localhost:8443/x"), "https://localhost:8443/x");
  EXPECT_FALSE(links::workspace_link("https://localhost:8443", "https://localhost/x").ok());
}

}  // namespace
