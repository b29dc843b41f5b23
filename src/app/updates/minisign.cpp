/*
 * Decodes minisign public keys and signatures and checks them with libsodium. parse_public_key
 * yields the key that the checks need. verified_comment tests one signature over the data and a
 * second over that signature and the trusted comment, and returns the comment only when both hold;
 * verify() is the same check without the comment. Malformed input gives an empty result, with no
 * reason attached.
 */
#include "app/updates/minisign.h"

#include <algorithm>
#include <string>
#include <vector>

#include <sodium.h>

#include "model/encoding.h"

namespace updates {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::size_t signature_size = crypto_sign_BYTES;

// The lines of a decoded file, without their line ends; one final line end
// is optional.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, so the decoded file must outlive them. "a\r\nb\n" gives "a" and
  // "b", while "a\n\n" gives "a" and an empty line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool signed_by(const PublicKey& key, const std::uint8_t* signature, const std::uint8_t* message, std::size_t size) {
  return crypto_sign_verify_detached(signature, message, size, key.key.data()) == 0;
}

}  // namespace

std::optional<PublicKey> parse_public_key(std::string_view text) {
  // sodium_init() returns 1 when it has already run, so repeated calls are fine and only a
  // negative result is a failure.
  if (sodium_init() < 0) return std::nullopt;
  auto file = model::base64_decode(text);
  if (!file) return std::nullopt;
  auto lines = lines_of(as_text(*file));
  if (lines.size() != 2 || !starts_with(lines[0], untrusted_prefix)) return std::nullopt;
  auto packed = model::base64_decode(lines[1]);
  PublicKey key;
  // The layout is two algorithm letters, the key id, then the key. The exact size is settled
  // first, so the indexing and copies below stay within the bytes.
  if (!packed || packed->size() != 2 + key.key_id.size() + key.key.size()) return std::nullopt;
  if ((*packed)[0] != 'E' || (*packed)[1] != 'd') return std::nullopt;
  std::copy_n(packed->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(packed->begin() + 2 + key.key_id.size(), key.key.size(), key.key.begin());
  return key;
}

bool verify(const PublicKey& key, std::span<const std::uint8_t> data, std::string_view signature) {
  return verified_comment(key, data, signature).has_value();
}

std::optional<std::string> verified_comment(const PublicKey& key, std::span<const std::uint8_t> data,
                                            std::string_view signature) {
  if (sodium_init() < 0) return std::nullopt;
  auto file = model::base64_decode(signature);
  if (!file) return std::nullopt;
  auto lines = lines_of(as_text(*file));
  if (lines.size() != 4 || !starts_with(lines[0], untrusted_prefix) || !starts_with(lines[2], trusted_prefix)) {
    return std::nullopt;
  }
  auto packed = model::base64_decode(lines[1]);
  auto global = model::base64_decode(lines[3]);
  if (!packed || packed->size() != 2 + key.key_id.size() + signature_size) return std::nullopt;
  if (!global || global->size() != signature_size) return std::nullopt;

  // The second letter tells what was signed: "D" the BLAKE2b hash of the data, "d" the data
  // itself.
  bool prehashed = (*packed)[0] == 'E' && (*packed)[1] == 'D';
  bool plain = (*packed)[0] == 'E' && (*packed)[1] == 'd';
  if (!prehashed && !plain) return std::nullopt;
  // The id only tells whether the signature names this key; the proof is in the checks that
  // follow.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), packed->begin() + 2)) return std::nullopt;
  const std::uint8_t* data_signature = packed->data() + 2 + key.key_id.size();

  if (prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    if (!signed_by(key, data_signature, hash.data(), hash.size())) return std::nullopt;
  } else if (!signed_by(key, data_signature, data.data(), data.size())) {
    return std::nullopt;
  }

  // The second signature covers the first one's 64 bytes followed by the comment without its
  // prefix, so a 20-byte comment gives 84 bytes. This ties the comment to this data: one moved
  // over from another signature file fails.
  auto trusted = lines[2].substr(trusted_prefix.size());
  std::vector<std::uint8_t> covered(data_signature, data_signature + signature_size);
  covered.insert(covered.end(), trusted.begin(), trusted.end());
  if (!signed_by(key, global->data(), covered.data(), covered.size())) return std::nullopt;
  // Copied, because `trusted` points into `file`, which ends with this call.
  return std::string(trusted);
}

}  // namespace updates
