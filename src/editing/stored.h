#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/edit_session.h"
#include "model/queue_item.h"
#include "model/result.h"
#include "store/store.h"

// Reads and removals of stored sessions for the operations of this module.
// Every function here expects the caller to hold `detail::lock_sessions`.
namespace editing::detail {

// The stored session. Any failure is "This file is no longer open for
// editing". A row is never deleted because of what it holds: a copy path
// this program would not make is only never acted on.
model::Result<model::EditSession> read(const store::Store& store, const std::string& account, const std::string& id);

// The sessions whose copies lie where the program makes them, in order; the
// others stay stored, untouched.
std::vector<model::EditSession> only_trusted(const store::Store& store, std::vector<model::EditSession> sessions);

// Whether the session's copy (`copy_of`) may be read: its path is one the
// program makes.
bool copy_trusted(const store::Store& store, const model::EditSession& session);

// The session of which `item` is the pending version, if any.
std::optional<model::EditSession> pending_session(const store::Store& store, const std::string& account,
                                           const model::QueueItem& item);

// Sets the copy aside, deletes the row, then the copy and the program's own
// leftovers beside it; its folder goes only when nothing else is in it.
// Once the row is gone `held` (the sessions lock) is released before the
// files are deleted; the caller touches no session after a successful
// removal.
model::Status remove(const store::Store& store, const model::EditSession& session, std::unique_lock<std::mutex>& held);

}  // namespace editing::detail
