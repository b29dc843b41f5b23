#pragma once

#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace test_support {

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// A certificate authority made for one test run and a server certificate it
// signed for the given DNS names (wildcards allowed) and 127.0.0.1.
struct TestCertificates {
  std::unique_ptr<EVP_PKEY, KeyFree> ca_key;
  std::unique_ptr<X509, X509Free> ca;
  std::unique_ptr<EVP_PKEY, KeyFree> server_key;
  std::unique_ptr<X509, X509Free> server;

  static TestCertificates make(const std::vector<std::string>& dns_names);
  std::string ca_pem() const;
};

}  // namespace test_support
