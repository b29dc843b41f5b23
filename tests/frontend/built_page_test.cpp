// The page as the program embeds it: one document, one module script and one
// style sheet under /assets, the served policy's nine directives in order
// with the digest of exactly the embedded script.
#include <openssl/evp.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "config/window.h"
#include "embedded/page.h"
#include "platform/embed/embedded.h"
#include "platform/embed/policy.h"

namespace {

// A path that is not embedded gives an empty string, the same as an empty file, so the tests check
// for emptiness before they rely on the text.
std::string text_of(std::string_view path) {
  auto bytes = platform::embed::lookup(embedded::page(), path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Computes the script's digest apart from the embedded table, in the quoted form a policy's source
// list takes.
std::string digest_of(const std::string& script) {
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(script.data(), script.size(), hash, &length, EVP_sha256(), nullptr);
  // Base64 turns each 3 bytes, or a last group of fewer, into 4 characters: the 32 bytes of
  // SHA-256 give 4 * 11 = 44. EVP_EncodeBlock also writes a closing zero, which falls on the
  // string's own terminator.
  std::string encoded(4 * ((length + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), hash, static_cast<int>(length));
  return "'sha256-" + encoded + "'";
}

// Splits at "; " and keeps each directive's first word, in order and with duplicates. For
// "object-src 'none'; base-uri 'self'" the first end is 17, the next search starts at 19, and the
// names are object-src and base-uri.
std::vector<std::string> directive_names(const std::string& policy) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < policy.size()) {
    auto end = policy.find("; ", at);
    if (end == std::string::npos) end = policy.size();
    const auto directive = policy.substr(at, end - at);
    // A directive without a value has no space, so find gives npos and the whole directive is its
    // name.
    names.push_back(directive.substr(0, directive.find(' ')));
    at = end + 2;
  }
  return names;
}

TEST(BuiltPageTest, DocumentLoadsOneModuleScriptAndOneStyleSheetAndNothingInline) {
  const std::string document = text_of("/index.html");
  ASSERT_FALSE(document.empty());
  const std::regex script(R"re(<script type="module" crossorigin src="(/assets/index-[A-Za-z0-9_-]+\.js)"></script>)re");
  const std::regex style(R"re(<link rel="stylesheet" crossorigin href="(/assets/[a-z]+-[A-Za-z0-9_-]+\.css)">)re");
  std::smatch found;
  // The matches in found point into document, so document must stay alive and unchanged while they
  // are read.
  ASSERT_TRUE(std::regex_search(document, found, script)) << document;
  EXPECT_FALSE(text_of(found[1].str()).empty()) << found[1];
  ASSERT_TRUE(std::regex_search(document, found, style)) << document;
  EXPECT_FALSE(text_of(found[1].str()).empty()) << found[1];
  EXPECT_EQ(document.find("<style"), std::string::npos);
  EXPECT_NE(document.find(R"(<div id="app"></div>)"), std::string::npos);
  std::size_t scripts = 0;
  // Counts every opening script tag, inline ones too, so a second script fails even if the pattern
  // above matched.
  for (auto at = document.find("<script"); at != std::string::npos; at = document.find("<script", at + 1)) ++scripts;
  EXPECT_EQ(scripts, 1u);
}

TEST(BuiltPageTest, ServedPolicyHasTheNineDirectivesThenTheDigestOfTheEmbeddedScript) {
  const auto& table = embedded::page();
  std::vector<std::string> scripts;
  for (const auto& file : table.files) {
    if (file.path.ends_with(".js")) scripts.emplace_back(file.path);
  }
  ASSERT_EQ(scripts.size(), 1u) << "the build must leave exactly one script";
  const std::string served = platform::embed::served_policy(config::content_security_policy, table.script_digests);
  EXPECT_EQ(directive_names(served),
            (std::vector<std::string>{"default-src", "connect-src", "img-src", "style-src", "worker-src", "object-src",
                                      "frame-src", "base-uri", "form-action", "script-src"}));
  EXPECT_EQ(directive_names(config::content_security_policy).size(), 9u);
  // The digest is worked out from the embedded bytes, so a table.script_digests left over from
  // another build fails here.
  const std::string expected_script_src = "script-src 'self' " + digest_of(text_of(scripts.front()));
  EXPECT_TRUE(served.ends_with("; " + expected_script_src)) << served;
  for (const char* part : {"default-src 'self'", "img-src 'self' blob: data:", "style-src 'self' 'unsafe-inline'",
                           "worker-src 'self' blob:", "object-src 'none'", "frame-src 'none'", "base-uri 'self'",
                           "form-action 'none'"}) {
    EXPECT_NE(served.find(part), std::string::npos) << part;
  }
}

// All embedded style sheets are joined first, so a rule in any of them counts.
TEST(BuiltPageTest, StyleSheetDeclaresNoColourSchemeAndNoMediaQueries) {
  std::string css;
  for (const auto& file : embedded::page().files) {
    if (file.path.ends_with(".css")) css += text_of(file.path);
  }
  ASSERT_FALSE(css.empty());
  EXPECT_EQ(css.find("color-scheme"), std::string::npos);
  EXPECT_EQ(css.find("@media"), std::string::npos);
  EXPECT_EQ(css.find("prefers-color-scheme"), std::string::npos);
  EXPECT_NE(css.find("#111827"), std::string::npos);
}

}  // namespace
