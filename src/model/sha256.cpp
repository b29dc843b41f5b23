/*
 * Wraps an OpenSSL digest context so that bytes can be hashed in pieces or, through `sha256`, in
 * one call. The constructor prepares the context, `update` feeds it and `finish` closes it.
 */
#include "model/sha256.h"

#include <new>

#include <openssl/evp.h>

namespace model {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  // Also runs when the constructor throws with `context` still null, which EVP_MD_CTX_free
  // accepts.
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  // Either call fails only when memory runs out.
  if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    throw std::bad_alloc();
  }
}

// Defaulted here because destroying the unique_ptr needs the complete `State`.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(const void* data, std::size_t size) { EVP_DigestUpdate(state_->context, data, size); }

Digest Sha256::finish() {
  Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest.data(), &length);
  return digest;
}

Digest sha256(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes.data(), bytes.size());
  return hash.finish();
}

}  // namespace model
