/*
 * Swaps the whole-request timeout of a client's curl handle for a limit on progress.
 */
#include "app/network/stall_limit.h"

namespace network {

model::Status limit_stalls(Client& client, StallLimit limit) {
  CURL* curl = client.handle();
  // A timeout of 0 means none. curl reads these options as long, hence the cast.
  bool ok = curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 0L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limit.min_bytes_per_second) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limit.window.count())) == CURLE_OK;
  if (!ok) return model::Error::network("curl refused the stall limit");
  return {};
}

}  // namespace network
