#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "model/destination.h"
#include "model/edit_session.h"
#include "model/queue_item.h"
#include "model/result.h"
#include "open_files/open_files.h"
#include "store/store.h"

// The life of an edit: its start, its lookups and its end. Every operation
// works within one account (`account` is its `Account::id`).
namespace editing {

// Stores a new session in "opening" for a workspace file about to be
// downloaded; creates nothing on disk.
model::Result<model::EditSession> begin(const store::Store& store, const std::string& account, const std::string& file_uuid,
                                 const std::string& file_name, std::uint32_t base_version,
                                 const model::Destination& destination);

// After the download: records the copy's checksum and moves to "editing".
model::Result<model::EditSession> opened(const store::Store& store, const std::string& account, const std::string& edit_id);

// Any failure, a missing row included, is "This file is no longer open for
// editing". As every operation that reads a session, it first brings back a
// copy that an end cut short left aside, so that the copy is in its place.
model::Result<model::EditSession> get(const store::Store& store, const std::string& account, const std::string& edit_id);

// The oldest session of the file that is past "opening", if any.
model::Result<std::optional<model::EditSession>> open_session_for(const store::Store& store, const std::string& account,
                                                           const std::string& file_uuid);

// Where the session's copy lies: its own file in the session's folder of
// this store's editing folder, when it is there as a regular file; else the
// path stored when the edit began. That path keeps the spelling of the data
// folder that the start which opened the edit used, and a later start may
// reach the same folder by another path (a link since removed, a home moved
// or restored); the stored path itself is never rewritten.
std::filesystem::path copy_of(const store::Store& store, const model::EditSession& session);

// The copy's path as `copy_of` finds it, for a step that must not take an
// unreadable copy for a missing one: none only when nothing is at its own
// path nor at the stored one; `Error::Io` when either could not be looked
// at (no right to, a failing disk or network home), or when the copy at its
// own path lies outside the editing folder.
model::Result<std::optional<std::filesystem::path>> existing_copy(const store::Store& store,
                                                                  const model::EditSession& session);

// Whether the copy still carries changes or an unsettled upload, so that it
// must not be thrown away.
bool holds_work(const store::Store& store, const model::EditSession& session);

// True when the copy held nothing and was older than `latest` or its local
// file is gone, and has been removed: the caller begins a fresh session.
// False when it is to be used.
model::Result<bool> replace_if_stale(const store::Store& store, const std::string& account,
                                     const std::string& edit_id, std::uint32_t latest,
                                     open_files::OpenFiles& open_files);

// The session of which `item` is the pending version; none otherwise, and
// when the store cannot tell.
std::optional<model::EditSession> session_for(const store::Store& store, const std::string& account,
                                       const model::QueueItem& item);

// Ends the session: sets its copy aside, deletes its row, deletes the copy,
// and its folder when nothing of the user's is left in it.
model::Status remove(const store::Store& store, const model::EditSession& session);

// Removes every account's sessions still in "opening": at the start of the
// program no download is running, so these were left by one that stopped
// during its download. Answers how many were removed; a session that cannot
// be removed stays for the next start.
model::Result<std::size_t> remove_abandoned(const store::Store& store);

}  // namespace editing
