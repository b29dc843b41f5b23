/*
 * Builds the program's errors and words them twice: a sentence for the user without causes, and a
 * debug form that quotes the first cause of storage, data and network errors. The named factories
 * all go through one constructor and fill only the parts their kind uses, leaving status 0 or the
 * message null. Server answers are sorted into kinds by status and, for 403, by the body as well.
 */
#include "model/error.h"

#include <nlohmann/json.hpp>

#include "model/json_value.h"

namespace model {
namespace {

// Puts the nearest cause first and the deeper ones after it in their order; `debug` relies on this
// when it shows the front one.
std::vector<std::string> chain(std::string cause, std::vector<std::string> deeper) {
  std::vector<std::string> causes;
  causes.reserve(deeper.size() + 1);
  causes.push_back(std::move(cause));
  for (auto& c : deeper) causes.push_back(std::move(c));
  return causes;
}

// Whether `body` is exactly one JSON object whose member "code" (the last
// one, when repeated) is the string `code`. The strict reader refuses what
// nlohmann's own parser lets through, such as a leading byte order mark.
bool has_code(std::string_view body, std::string_view code) {
  auto parsed = parse_json(body);
  // A body that is not JSON is no error of its own: the answer is then judged by its status alone.
  if (!parsed || !parsed->is(JsonValue::Kind::Object)) return false;
  const JsonValue* found = nullptr;
  // Runs to the end so that the last "code" decides. If that one is not a string the answer is
  // false, even when an earlier one matched.
  for (const auto& member : parsed->members()) {
    if (member.name == "code") found = &member.value;
  }
  return found != nullptr && found->is(JsonValue::Kind::String) && found->text() == code;
}

}  // namespace

// Keeps `message` as a pointer, not a copy, so it must outlive the error, as a string literal
// does.
Error::Error(Kind kind, std::vector<std::string> causes, std::uint16_t status, const char* message)
    : kind_(kind), causes_(std::move(causes)), status_(status), message_(message) {}

Error Error::io(std::string cause, std::vector<std::string> deeper) {
  return Error(Kind::Io, chain(std::move(cause), std::move(deeper)), 0, nullptr);
}
Error Error::sql(std::string cause, std::vector<std::string> deeper) {
  return Error(Kind::Sql, chain(std::move(cause), std::move(deeper)), 0, nullptr);
}
Error Error::json(std::string cause, std::vector<std::string> deeper) {
  return Error(Kind::Json, chain(std::move(cause), std::move(deeper)), 0, nullptr);
}
Error Error::network(std::string cause, std::vector<std::string> deeper) {
  return Error(Kind::Network, chain(std::move(cause), std::move(deeper)), 0, nullptr);
}
Error Error::api(std::uint16_t status) { return Error(Kind::Api, {}, status, nullptr); }
Error Error::two_factor_setup_required() { return Error(Kind::TwoFactorSetupRequired, {}, 0, nullptr); }
Error Error::sign_in_rejected() { return Error(Kind::SignInRejected, {}, 0, nullptr); }
Error Error::invalid(const char* message) { return Error(Kind::Invalid, {}, 0, message); }
// The cause is kept in `causes_` only; `text` and `debug` show just the message.
Error Error::invalid(const char* message, std::string cause) {
  return Error(Kind::Invalid, {std::move(cause)}, 0, message);
}

// A 401 means signing in again whatever the body says. A 403 without the two-factor code stays a
// plain `Api` error, shown with "(403)" in its text.
Error Error::from_api_response(std::uint16_t status, std::string_view body) {
  if (status == 401) return sign_in_rejected();
  if (status == 403 && has_code(body, "two_factor_setup_required")) return two_factor_setup_required();
  return api(status);
}

std::string Error::text() const {
  // Has no default case, so a compiler can warn when a new kind lacks its text; the return after
  // it only covers a value outside the enumerators.
  switch (kind_) {
    case Kind::Io: return "Local storage is unavailable";
    case Kind::Sql: return "Queue storage is unavailable";
    case Kind::Json: return "Saved data is invalid";
    case Kind::Network: return "The connection failed. Check your internet connection and retry";
    case Kind::Api: return "The server could not accept this request (" + std::to_string(status_) + ")";
    case Kind::TwoFactorSetupRequired:
      return "Your workspace requires two-factor authentication. Set it up on the Corvanta website, then try "
             "again.";
    case Kind::SignInRejected: return "Sign in again to continue";
    case Kind::Invalid: return message_ ? message_ : "";
  }
  return {};
}

std::string Error::debug() const {
  // A cause can carry bytes that are not UTF-8 (a file name, say); nlohmann
  // would throw on them.
  auto quoted = [](std::string text) {
    // Invalid bytes become replacement characters, and quotes and line breaks are escaped, so the
    // result stays on one line: a cause of a"b under `Io` reads Io("a\"b").
    return nlohmann::json(std::move(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  auto with_cause = [this, &quoted](const char* name) {
    // An error without causes shows an empty quoted string, since `front` on an empty vector is
    // undefined.
    return std::string(name) + "(" + quoted(causes_.empty() ? std::string() : causes_.front()) + ")";
  };
  switch (kind_) {
    case Kind::Io: return with_cause("Io");
    case Kind::Sql: return with_cause("Sql");
    case Kind::Json: return with_cause("Json");
    case Kind::Network: return with_cause("Network");
    case Kind::Api: return "Api(" + std::to_string(status_) + ")";
    case Kind::TwoFactorSetupRequired: return "TwoFactorSetupRequired";
    case Kind::SignInRejected: return "SignInRejected";
    case Kind::Invalid:
      return "Invalid(" + quoted(message_ ? message_ : "") + ")";
  }
  return {};
}

}  // namespace model
