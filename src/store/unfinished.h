#pragma once

#include <string>

namespace store {

// The queue rows whose item may still need the upload worker: every state
// but completed and cancelled. A row whose state SQLite cannot read (not
// JSON, no "state" text) counts as unfinished, so it is decoded, and fails,
// as in a full listing. A partial index holds exactly these rows, so that
// listing them never touches the finished ones, which stay for good.
inline const std::string unfinished_condition =
    "coalesce(CASE WHEN json_valid(payload) THEN json_extract(payload, '$.state') END, '') "
    "NOT IN ('completed', 'cancelled')";

}  // namespace store
