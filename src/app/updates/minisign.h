#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace updates {

// An Ed25519 key in minisign's form: the key id names the key that made a
// signature.
struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// `text` is the standard base64 of a whole minisign public-key file (its
// untrusted comment line, then the key line).
std::optional<PublicKey> parse_public_key(std::string_view text);

// `signature` is the standard base64 of a whole minisign signature file.
// Both signature forms are accepted: "Ed" signs the data itself, "ED" its
// BLAKE2b-512 hash. The key id must be the key's, and the global signature
// must cover the signature and its trusted comment, so an edited comment
// fails too.
bool verify(const PublicKey& key, std::span<const std::uint8_t> data, std::string_view signature);

// The trusted comment of a signature that `verify` accepts; none for one it
// refuses.
std::optional<std::string> verified_comment(const PublicKey& key, std::span<const std::uint8_t> data,
                                            std::string_view signature);

}  // namespace updates
