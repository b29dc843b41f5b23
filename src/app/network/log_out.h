#pragma once

#include <string_view>

#include "model/account.h"
#include "model/result.h"

namespace network {

// Tells the workspace that this device is done with `token`, a sign-in of
// `account`: POST "/auth/logout". Only the status counts: any 2xx, whatever
// its body, and a 401 (the token was no longer valid) are done; so is a
// token that could never be sent. Any other outcome is the call's error.
model::Status log_out(const model::Account& account, std::string_view token);

}  // namespace network
