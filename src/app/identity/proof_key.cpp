/*
 * Makes a sign-in's random secrets by joining two UUIDs without their hyphens, and derives the
 * challenge by hashing a verifier and rewriting the base64 for use in a URL.
 */
#include "app/identity/proof_key.h"

#include "model/encoding.h"
#include "model/sha256.h"
#include "model/uuid.h"

namespace identity {
namespace {

std::string simple_uuid() {
  std::string hyphenated = model::new_uuid();
  std::string simple;
  for (char c : hyphenated) {
    if (c != '-') simple += c;
  }
  return simple;
}

}  // namespace

std::string new_secret() { return simple_uuid() + simple_uuid(); }

// The 32 digest bytes give 44 base64 characters, the last a "=", which leaves 43.
std::string code_challenge(std::string_view code_verifier) {
  model::Digest digest = model::sha256(code_verifier);
  std::string encoded = model::base64(digest);
  std::string url_safe;
  for (char c : encoded) {
    if (c == '+') {
      url_safe += '-';
    } else if (c == '/') {
      url_safe += '_';
    } else if (c != '=') {
      url_safe += c;
    }
  }
  return url_safe;
}

}  // namespace identity
