#pragma once

#include <cstdint>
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
// target holds the whole content or nothing; a failure leaves no partial
// file. Bound by `limit` rather than by the whole-request limit, so a large
// file on a slow line still arrives, and by `max_bytes`: a longer body fails
// as a refused download does.
model::Status download(std::string_view address, const std::filesystem::path& target,
                       const model::Account& account, std::uint64_t max_bytes, StallLimit limit = {});

}  // namespace network
