#pragma once

#include <filesystem>
#include <string_view>

#include "app/network/stall_limit.h"
#include "model/account.h"
#include "model/result.h"

namespace network {

// Fetches `address` into `target` for `account`. An address of the account's
// own origin (compared byte for byte as written) goes with the bearer token;
// any other must be an object-storage address and goes without credentials.
// The body is written as it arrives to the target with its extension
// replaced by "partial", synced, then renamed onto the target, so that the
// target holds the whole content or nothing. Bound by `limit` rather than by
// the whole-request limit, so a large file on a slow line still arrives.
// A partial file left by a failure is the caller's to remove.
model::Status download(std::string_view address, const std::filesystem::path& target,
                       const model::Account& account, StallLimit limit = {});

}  // namespace network
