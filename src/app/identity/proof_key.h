#pragma once

#include <string>
#include <string_view>

namespace identity {

// 64 lower-case hexadecimal characters: the simple forms of two new random
// version 4 UUIDs, one after the other.
std::string new_secret();

// The S256 code challenge of a verifier: its SHA-256 digest in URL-safe
// base64 without padding (43 characters).
std::string code_challenge(std::string_view code_verifier);

}  // namespace identity
