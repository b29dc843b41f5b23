#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/account.h"
#include "model/result.h"

namespace identity {

// The workspace's answer to the sign-in exchange.
struct Exchange {
  std::string token;
  model::Account account;
};

// Reads the answer body strictly (keys the reader does not know skipped).
// Fails with `Error::Network` whose cause quotes nothing of the answer, which
// holds the token; and so for an account whose texts, kept and shown at
// every start, pass `network::answer_text_limit`, its cause naming the limit.
model::Result<Exchange> read_exchange(std::string_view body);

// The token of an answer that `read_exchange` refuses, when it carries one
// all the same: the first text named "token" of an answer that is an object.
std::optional<std::string> issued_token(std::string_view body);

}  // namespace identity
