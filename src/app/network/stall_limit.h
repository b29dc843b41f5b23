#pragma once

#include <chrono>

#include "app/network/client.h"
#include "model/result.h"

namespace network {

// A transfer that carries a whole file (a storage PUT, a download) may take
// far longer than the whole-request limit of a JSON call and still be
// healthy. Such a transfer is bound instead by its progress: it fails when
// fewer than `min_bytes_per_second` move for `window`. The connect limit
// stays.
struct StallLimit {
  long min_bytes_per_second = 1'024;
  std::chrono::seconds window{60};
};

model::Status limit_stalls(Client& client, StallLimit limit = {});

}  // namespace network
