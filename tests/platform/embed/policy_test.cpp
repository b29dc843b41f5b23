/*
 * Checks how served_policy() merges script digests into a configured content security policy.
 */
#include "platform/embed/policy.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

using platform::embed::served_policy;

TEST(ServedPolicyTest, AddsSelfAndDigestsToScriptSource) {
  const std::vector<std::string_view> digests{"'sha256-AAA='", "'sha256-BBB='"};
  struct Case {
    const char* configured;
    const char* served;
  };
  // Without a script-src directive one is added at the end; an existing one gains only the sources
  // it lacks, so the third case adds just BBB. The last case also shows separators brought to one
  // form and the trailing blank dropped.
  const Case cases[] = {
      {"default-src 'self'; img-src data:", "default-src 'self'; img-src data:; script-src 'self' 'sha256-AAA=' 'sha256-BBB='"},
      {"script-src 'unsafe-eval'; object-src 'none'",
       "script-src 'unsafe-eval' 'self' 'sha256-AAA=' 'sha256-BBB='; object-src 'none'"},
      {"script-src 'self' 'sha256-AAA='", "script-src 'self' 'sha256-AAA=' 'sha256-BBB='"},
      {"script-src;base-uri 'self' ", "script-src 'self' 'sha256-AAA=' 'sha256-BBB='; base-uri 'self'"},
  };
  for (const auto& c : cases) EXPECT_EQ(served_policy(c.configured, digests), c.served) << c.configured;
}

TEST(ServedPolicyTest, WithoutDigestsThePolicyIsServedAsConfigured) {
  // With no digests, not even 'self' is added.
  EXPECT_EQ(served_policy("default-src 'self'; frame-src 'none'", {}), "default-src 'self'; frame-src 'none'");
}

}  // namespace
