#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/network/client.h"
#include "model/account.h"
#include "model/json.h"
#include "model/result.h"

namespace network {

// The body of a 2xx answer to a workspace API call for `account`: `method`
// to the account's origin, "/api/v1" and `path` (which starts with "/" and
// carries any query already encoded), on a new client, with the account's
// bearer token, "Accept: application/json" and, when given, `body` as
// compact JSON. The token is read before anything is sent. Any other status
// becomes `Error::from_api_response` with the answer's body; a transport
// failure is `Error::Network`.
model::Result<std::string> call(const model::Account& account, Method method, std::string_view path,
                                const std::optional<nlohmann::json>& body = std::nullopt);

// As `call`, with a token the caller holds instead of the one the keychain
// holds now: a sign-out must end the very sign-in it read, and a sign-in
// whose token could not be kept gives that token back. A token that cannot
// be sent is `Error::SignInRejected`.
model::Result<std::string> call_with_token(const model::Account& account, std::string_view bearer, Method method,
                                           std::string_view path,
                                           const std::optional<nlohmann::json>& body = std::nullopt);

// A 2xx body read as the record the caller expects. One that does not read
// (an empty one too) is `Error::Network`, never a success; the cause names
// no part of the body, which may hold anything. A record's reader refuses
// texts past the bounds of app/network/answer_bounds.h with that module's
// `Error::Network`, which is passed on as it is, naming the limit.
template <typename T>
model::Result<T> read_answer(std::string_view body) {
  auto record = model::from_json<T>(body);
  if (!record && !record.error().is(model::Error::Kind::Network)) {
    return model::Error::network("the answer is not the expected record");
  }
  return record;
}
// A free value goes to the page, so it must also hold no more than the
// bounds of app/network/answer_bounds.h.
template <>
model::Result<nlohmann::json> read_answer<nlohmann::json>(std::string_view body);

// One JSON call to the workspace API, its answer read as T: a record with a
// reader of `model::from_json`, or a free `nlohmann::json` value.
template <typename T>
model::Result<T> request(const model::Account& account, Method method, std::string_view path,
                         const std::optional<nlohmann::json>& body = std::nullopt) {
  auto answer = call(account, method, path, body);
  if (!answer) return std::move(answer).error();
  return read_answer<T>(*answer);
}

}  // namespace network
