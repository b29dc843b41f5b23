#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editing/session.h"
#include "model/queue_item.h"
#include "model/result.h"
#include "store/store.h"

// Reads and removals of stored sessions for the operations of this module.
// Every function here expects the caller to hold `detail::lock_sessions`.
namespace editing::detail {

// The stored session; a row whose copy path is not one the program makes is
// deleted and reads as missing. Any failure is "This file is no longer open
// for editing".
model::Result<EditSession> read(const store::Store& store, const std::string& account, const std::string& id);

// Deletes the rows whose copy paths are not ones the program makes and answers
// the others, in order.
std::vector<EditSession> keep_trusted(const store::Store& store, std::vector<EditSession> sessions);

// The session of which `item` is the pending version, if any.
std::optional<EditSession> pending_session(const store::Store& store, const std::string& account,
                                           const model::QueueItem& item);

// Sets the session folder aside, deletes the row, then the folder.
model::Status remove(const store::Store& store, const EditSession& session);

}  // namespace editing::detail
