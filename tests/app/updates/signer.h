#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "support/temp_dir.h"

namespace updates_test {

enum class Form { plain, prehashed };

// A fresh minisign key pair made by the minisign program, signing as a
// release would.
class Signer {
 public:
  Signer();

  // Base64 of the public-key file, as the program is built with it.
  const std::string& public_key() const { return public_key_; }
  // Base64 of the signature file, as the feed carries it.
  std::string sign(std::span<const std::uint8_t> data, Form form = Form::prehashed,
                   const std::string& trusted_comment = "timestamp:1700000000") const;

 private:
  test_support::TempDir folder_;
  std::string public_key_;
};

std::string base64(const std::string& text);
std::string unbase64(const std::string& text);

}  // namespace updates_test
