/*
 * Ends one sign-in through call_with_token, taking a rejected token as success because no sign-in
 * is left to end.
 */
#include "app/network/log_out.h"

#include "app/network/request.h"

namespace network {

model::Status log_out(const model::Account& account, std::string_view token) {
  auto answer = call_with_token(account, token, Method::Post, "/auth/logout");
  if (answer || answer.error().is(model::Error::Kind::SignInRejected)) return {};
  return std::move(answer).error();
}

}  // namespace network
