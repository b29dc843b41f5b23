#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "editing/file_state.h"
#include "model/edit_session.h"
#include "model/queue_item.h"
#include "model/result.h"
#include "store/store.h"

// Reads and removals of stored sessions for the operations of this module.
// Every function here expects the caller to hold `detail::lock_sessions`.
namespace editing::detail {

// The stored session, its copy brought back first where an end cut short
// left it aside (`bring_back`). Any failure is "This file is no longer open
// for editing". A row is never deleted because of what it holds: a copy
// path this program would not make is only never acted on.
model::Result<model::EditSession> read(const store::Store& store, const std::string& account, const std::string& id);

// The sessions whose copies lie where the program makes them, in order,
// each brought back as `read` does; the others stay stored, untouched.
std::vector<model::EditSession> only_trusted(const store::Store& store, std::vector<model::EditSession> sessions);

// Whether the session's copy (`copy_of`) may be read: its path is one the
// program makes.
bool copy_trusted(const store::Store& store, const model::EditSession& session);

// The session of which `item` is the pending version, if any.
std::optional<model::EditSession> pending_session(const store::Store& store, const std::string& account,
                                           const model::QueueItem& item);

// Brings the session's copy back from where an end cut short (a crash, a
// put-back that failed) left it aside, so that whatever looks at the copy
// next finds it in its place, unless an operation under way holds it aside
// (`hold_aside`). A copy that cannot come back stays where it lies,
// reported; every end refuses to go on while it lies there.
void bring_back(const store::Store& store, const model::EditSession& session);
// Marks the session's copy as set aside by an operation that goes on
// without the lock (Save my changes as a copy, while it captures), until
// `release_aside`: nothing brings it back meanwhile.
void hold_aside(const std::string& id);
void release_aside(const std::string& id);

// Sets the copy aside, deletes the row, then the copy and the program's own
// leftovers beside it; its folder goes only when nothing else is in it.
// Once the row is gone `held` (the sessions lock) is released before the
// files are deleted; the caller touches no session after a successful
// removal.
model::Status remove(const store::Store& store, const model::EditSession& session, std::unique_lock<std::mutex>& held);
// `remove` for an end that decided from a look at the copy: `seen` is the
// copy as it was looked at, none when nothing was at its path. What is set
// aside must be that same file; when it is not (an editor saved meanwhile)
// it is put back, the session stays and the answer is false, for the caller
// to take as a change. True once removed.
model::Result<bool> remove_as_seen(const store::Store& store, const model::EditSession& session,
                                   std::unique_lock<std::mutex>& held, const std::optional<FileState>& seen);

}  // namespace editing::detail
