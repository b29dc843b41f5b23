/*
 * Sends workspace API calls with a bearer token and returns the body of a 2xx answer. call() looks
 * the token up for the account, while call_with_token() takes it from the caller and checks it
 * first. Both pass a new client to send_call, which builds the address, headers and JSON body and
 * turns the remaining statuses into errors.
 */
#include "app/network/request.h"

#include "app/network/answer_bounds.h"
#include "app/network/credential.h"

namespace network {
namespace {

model::Result<std::string> send_call(Client& http, const model::Account& account, std::string_view bearer,
                                     Method method, std::string_view path, const std::optional<nlohmann::json>& body) {
  // The path is appended as it is: "/auth/logout" becomes "/api/v1/auth/logout" after the origin.
  std::string address = account.origin + "/api/v1" + std::string(path);
  auto parsed = url::parse(address);
  if (!parsed) return model::Error::network("the request address does not parse");
  if (auto targeted = http.target(*parsed); !targeted) return std::move(targeted).error();

  std::vector<std::string> headers{"Authorization: Bearer " + std::string(bearer), "Accept: application/json"};
  std::optional<std::string> encoded;
  if (body) {
    // dump() throws on a string that is not valid UTF-8; callers expect failures as a returned
    // error, so the exception must not leave this function.
    try {
      encoded = body->dump();
    } catch (const nlohmann::json::exception&) {
      return model::Error::network("the request body cannot be written as JSON");
    }
    headers.emplace_back("Content-Type: application/json");
  }
  auto answer = http.send(method, headers, encoded);
  if (!answer) return std::move(answer).error();
  if (answer->status < 200 || answer->status > 299) return model::Error::from_api_response(answer->status, answer->body);
  return std::move(answer->body);
}

}  // namespace

model::Result<std::string> call(const model::Account& account, Method method, std::string_view path,
                                const std::optional<nlohmann::json>& body) {
  auto http = client();
  if (!http) return std::move(http).error();
  auto bearer = token(account);
  if (!bearer) return std::move(bearer).error();
  return send_call(*http, account, *bearer, method, path, body);
}

model::Result<std::string> call_with_token(const model::Account& account, std::string_view bearer, Method method,
                                           std::string_view path, const std::optional<nlohmann::json>& body) {
  // Checked before the token is put into a header line, and before a client is made.
  if (!sendable_token(bearer)) return model::Error::sign_in_rejected();
  auto http = client();
  if (!http) return std::move(http).error();
  return send_call(*http, account, bearer, method, path, body);
}

template <>
model::Result<nlohmann::json> read_answer<nlohmann::json>(std::string_view body) {
  return read_answer_value(body);
}

}  // namespace network
