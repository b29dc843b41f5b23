#pragma once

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

// Reads the answer body strictly (keys the reader does not know skipped);
// fails with the reader's `Error::Json`.
model::Result<Exchange> read_exchange(std::string_view body);

}  // namespace identity
