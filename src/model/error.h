#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace model {

// The program's one error type. Its display text is what the user sees; the
// wrapped causes reach only the failure log.
class Error {
 public:
  enum class Kind : std::uint8_t {
    Io,
    Sql,
    Json,
    Network,
    Api,
    TwoFactorSetupRequired,
    SignInRejected,
    Invalid,
  };

  // The four variants that wrap an underlying error take its text (and that
  // error's own causes, outermost first) as their cause chain.
  static Error io(std::string cause, std::vector<std::string> deeper = {});
  static Error sql(std::string cause, std::vector<std::string> deeper = {});
  static Error json(std::string cause, std::vector<std::string> deeper = {});
  static Error network(std::string cause, std::vector<std::string> deeper = {});
  static Error api(std::uint16_t status);
  static Error two_factor_setup_required();
  static Error sign_in_rejected();
  // `message` must be one of the program's literal texts. The cause, when
  // given, says why for the failure log; the user sees only the message.
  static Error invalid(const char* message);
  static Error invalid(const char* message, std::string cause);

  // Maps an unsuccessful answer of the workspace API.
  static Error from_api_response(std::uint16_t status, std::string_view body);

  Kind kind() const { return kind_; }
  bool is(Kind kind) const { return kind_ == kind; }
  // The HTTP status of an `Api` error, else 0.
  std::uint16_t status() const { return status_; }
  // The literal message of an `Invalid` error, else nullptr.
  const char* message() const { return message_; }

  std::string text() const;
  std::string debug() const;
  // The cause chain, the direct cause first; empty for the variants without
  // a wrapped error, and for an `Invalid` given none.
  const std::vector<std::string>& causes() const { return causes_; }

  Error(Error&&) noexcept = default;
  Error& operator=(Error&&) noexcept = default;
  // An error owns its cause and is moved, never copied.
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;

 private:
  Error(Kind kind, std::vector<std::string> causes, std::uint16_t status, const char* message);

  Kind kind_;
  std::vector<std::string> causes_;
  std::uint16_t status_ = 0;
  const char* message_ = nullptr;
};

}  // namespace model
