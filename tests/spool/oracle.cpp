/*
 * Supplies the spool tests with expected digests, repeatable file contents and small file helpers.
 * Failed writes throw, so a test stops there and does not go on with a bad input file.
 */
#include "oracle.h"

#include <fstream>
#include <random>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace spool_test {

std::string sha256_base64(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  // Base64 turns each started group of 3 bytes into 4 characters: 32 digest bytes give 11 groups,
  // 44 characters, plus the terminating NUL that EVP_EncodeBlock writes but does not count.
  unsigned char text[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(text, digest, SHA256_DIGEST_LENGTH);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

std::string patterned_bytes(std::uint64_t size) {
  // Seeding with the size makes the bytes the same on every run.
  std::mt19937_64 generator(size);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> entries_below(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code missing;
  for (std::filesystem::recursive_directory_iterator it(folder, missing), end; !missing && it != end; ++it) {
    names.push_back(it->path().lexically_relative(folder).string());
  }
  return names;
}

}  // namespace spool_test
