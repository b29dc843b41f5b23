/*
 * Checks how read_manifest picks the package for a given platform name out of the feed's JSON.
 * With "platforms" present, this computer's entry decides; without it, the top-level url and
 * signature do. A manifest that yields no complete package gives an empty result.
 */
#include "app/updates/manifest.h"

#include <gtest/gtest.h>

namespace {

using updates::read_manifest;

TEST(ManifestTest, TakesThePackageOfThisComputersEntryOrTheTopLevel) {
  auto entry = read_manifest(R"({"version":"1.0.0","notes":"n","pub_date":"2024-01-01T00:00:00Z",
      "platforms":{"darwin-x86_64":{"url":"https://h/mac","signature":"m"},
                   "linux-x86_64":{"url":"https://h/linux","signature":"s"}}})",
                             "linux-x86_64");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->version, "1.0.0");
  EXPECT_EQ(entry->url, "https://h/linux");
  EXPECT_EQ(entry->signature, "s");

  // Without "platforms" the top-level fields are enough, and notes and pub_date may be missing.
  auto top = read_manifest(R"({"version":"1.0.0","url":"https://h/p","signature":"t"})", "linux-x86_64");
  ASSERT_TRUE(top);
  EXPECT_EQ(top->url, "https://h/p");
  EXPECT_EQ(top->signature, "t");
}

TEST(ManifestTest, RefusesAManifestWithoutAUsablePackage) {
  // Besides missing fields and wrong types, text after the object and a repeated key are refused.
  // With "version" given as both 1.0.0 and 9.0.0, a lenient parser would silently keep one of
  // them.
  const char* refused[] = {
      "",
      "[]",
      R"({"version":"1.0.0","url":"https://h/p"})",
      R"({"url":"https://h/p","signature":"t"})",
      R"({"version":1,"url":"https://h/p","signature":"t"})",
      R"({"version":"1.0.0","url":"https://h/p","signature":"t"} trailing)",
      // An entry for another computer only, even with a top-level package.
      R"({"version":"1.0.0","url":"https://h/p","signature":"t",
          "platforms":{"darwin-x86_64":{"url":"https://h/mac","signature":"m"}}})",
      R"({"version":"1.0.0","platforms":{"linux-x86_64":"https://h/linux"}})",
      R"({"version":"1.0.0","platforms":[]})",
      R"({"version":"1.0.0","version":"9.0.0","url":"https://h/p","signature":"t"})",
      R"({"version":"1.0.0","url":null,"signature":"t"})",
      R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://h/linux"}}})",
  };
  for (const char* text : refused) EXPECT_FALSE(read_manifest(text, "linux-x86_64")) << text;
}

TEST(ManifestTest, OnlyThisComputersEntryIsReadAndItIsReadStrictly) {
  // Entries of other computers may lack a signature, be a plain string or hold wrong types. Such a
  // fault must not cost this computer its update.
  const char* others_broken[] = {
      R"({"darwin-x86_64":{"url":"https://h/mac"},"linux-x86_64":{"url":"https://h/linux","signature":"s"}})",
      R"({"windows-x86_64":"https://h/win","linux-x86_64":{"url":"https://h/linux","signature":"s"}})",
      R"({"darwin-aarch64":{"url":1,"signature":null,"extra":[]},"linux-x86_64":{"url":"https://h/linux","signature":"s"}})",
  };
  for (const char* platforms : others_broken) {
    auto entry = read_manifest(std::string(R"({"version":"2.0.0","platforms":)") + platforms + "}", "linux-x86_64");
    ASSERT_TRUE(entry) << platforms;
    EXPECT_EQ(entry->url, "https://h/linux");
    EXPECT_EQ(entry->signature, "s");
  }

  // The same kinds of fault in the entry that is used refuse the whole manifest: a key given twice
  // inside it, the entry itself given twice, and a signature that is a number. In the second case
  // each copy would be valid alone, so the repetition is what refuses it.
  const char* own_broken[] = {
      R"({"linux-x86_64":{"url":"https://h/linux","signature":"s","signature":"t"}})",
      R"({"linux-x86_64":{"url":"https://h/a","signature":"s"},"linux-x86_64":{"url":"https://h/b","signature":"s"}})",
      R"({"linux-x86_64":{"url":"https://h/linux","signature":7}})",
  };
  for (const char* platforms : own_broken) {
    EXPECT_FALSE(read_manifest(std::string(R"({"version":"2.0.0","platforms":)") + platforms + "}", "linux-x86_64"))
        << platforms;
  }
}

}  // namespace
