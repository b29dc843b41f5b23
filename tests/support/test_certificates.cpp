/*
 * Builds a throwaway two-level certificate chain with OpenSSL: a self-signed authority, then a
 * server certificate signed with the authority's key. Both come from one builder, where a null
 * issuer selects the authority's shape. Failures checked through `require` surface as exceptions.
 */
#include "support/test_certificates.h"

#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace test_support {
namespace {

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

std::unique_ptr<EVP_PKEY, KeyFree> new_key() {
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
  require(key != nullptr, "key generation");
  return key;
}

// `X509_add_ext` stores a copy, appended at the end for -1, so the extension made here is still
// this function's to free.
void add_extension(X509* certificate, X509V3_CTX* context, int nid, const std::string& value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value.c_str());
  require(extension != nullptr, "extension");
  require(X509_add_ext(certificate, extension, -1) == 1, "adding an extension");
  X509_EXTENSION_free(extension);
}

std::unique_ptr<X509, X509Free> new_certificate(EVP_PKEY* key, const char* common_name, long serial, X509* issuer,
                                                EVP_PKEY* issuer_key, const std::string& alt_names) {
  std::unique_ptr<X509, X509Free> certificate(X509_new());
  X509* c = certificate.get();
  require(c != nullptr, "certificate allocation");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  // Valid from an hour ago until seven days ahead, so a slightly slow clock still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 7 * 24 * 3600);
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : name);

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Key identifiers are derived from the certificates named here, so the public key must already
  // be set.
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : c, c, nullptr, nullptr, 0);
  // Comes before the authority key identifier, which for a self-signed certificate refers back to
  // this one.
  add_extension(c, &context, NID_subject_key_identifier, "hash");
  add_extension(c, &context, NID_authority_key_identifier, "keyid:always");
  if (issuer == nullptr) {
    add_extension(c, &context, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(c, &context, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(c, &context, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(c, &context, NID_key_usage, "critical,digitalSignature");
    add_extension(c, &context, NID_ext_key_usage, "serverAuth");
    add_extension(c, &context, NID_subject_alt_name, alt_names);
  }
  // Signed last, because the signature covers everything set above; success returns the
  // signature's size, not 1.
  require(X509_sign(c, issuer_key, EVP_sha256()) > 0, "signing");
  return certificate;
}

}  // namespace

TestCertificates TestCertificates::make(const std::vector<std::string>& dns_names) {
  TestCertificates made;
  made.ca_key = new_key();
  made.ca = new_certificate(made.ca_key.get(), "Corvanta test authority", 1, nullptr, made.ca_key.get(), "");
  std::string alt_names = "IP:127.0.0.1";
  for (const auto& name : dns_names) alt_names += ",DNS:" + name;
  made.server_key = new_key();
  made.server = new_certificate(made.server_key.get(), "fake workspace", 2, made.ca.get(), made.ca_key.get(), alt_names);
  return made;
}

std::string TestCertificates::ca_pem() const {
  BIO* memory = BIO_new(BIO_s_mem());
  require(memory != nullptr && PEM_write_bio_X509(memory, ca.get()) == 1, "writing PEM");
  char* data = nullptr;
  // `data` points into the BIO's own buffer, so the text is copied before the BIO is freed.
  long size = BIO_get_mem_data(memory, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(memory);
  return pem;
}

}  // namespace test_support
