/*
 * Derives an account's key; changing the field order or separators changes every id.
 */
#include "model/account.h"

#include "model/encoding.h"
#include "model/sha256.h"

namespace model {

std::string Account::id() const { return hex(sha256(origin + ":" + tenant_id + ":" + user_uuid)); }

}  // namespace model
