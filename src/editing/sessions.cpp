/*
 * Carries a stored edit from its first row to its removal. `begin` writes the row in "opening",
 * `opened` adds the checksum that `holds_work` later compares with the copy, and
 * `replace_if_stale` or `remove` ends it. Hashing and probing run without the session lock, so a
 * step that writes afterwards locks, reads the row again and goes on only if it equals the one it
 * started from. The lock is not recursive: code holding it calls the `detail` functions, since
 * `get` or `remove` would lock again and hang.
 */
#include "editing/sessions.h"

#include "editing/file_state.h"
#include "editing/local_copy.h"
#include "editing/session_lock.h"
#include "editing/stored.h"
#include "model/uuid.h"
#include "spool/spool.h"

namespace editing {

using model::EditSession;
using model::EditState;

model::Result<EditSession> begin(const store::Store& store, const std::string& account, const std::string& file_uuid,
                                 const std::string& file_name, std::uint32_t base_version,
                                 const model::Destination& destination) {
  auto name = local_name(file_name);
  if (!name) return model::Error::invalid("This file type can't be edited on this computer");

  EditSession session;
  session.id = model::new_uuid();
  session.account = account;
  session.file_uuid = file_uuid;
  session.file_name = file_name;
  // The folder is derived from the new id, so the id must be set first; two edits of the same file
  // thus get separate folders.
  session.local_path = session_folder(store.directory(), account, session.id) / *name;
  session.base_version = base_version;
  session.state = EditState::Opening;
  session.copy_to = destination;
  if (auto stored = store.put_edit(account, session.id, session); !stored) return std::move(stored).error();
  return session;
}

model::Result<EditSession> opened(const store::Store& store, const std::string& account, const std::string& edit_id) {
  auto seen = get(store, account, edit_id);
  if (!seen) return seen;
  if (!detail::copy_trusted(store, *seen)) return model::Error::invalid("This file is no longer open for editing");
  // A large download is hashed without holding the other sessions up.
  auto checksum = spool::checksum(copy_of(store, *seen));
  if (!checksum) return std::move(checksum).error();

  auto lock = detail::lock_sessions();
  auto session = detail::read(store, account, edit_id);
  if (!session) return session;
  // The whole record is compared, not just the state. If two calls hash the same copy at once, the
  // first to store "editing" makes the second fail here instead of overwriting the row.
  if (*session != *seen) return model::Error::invalid("This file is no longer open for editing");
  session->synced_checksum = std::move(*checksum);
  session->state = EditState::Editing;
  if (auto stored = store.put_edit(account, edit_id, *session); !stored) return std::move(stored).error();
  return session;
}

model::Result<EditSession> get(const store::Store& store, const std::string& account, const std::string& edit_id) {
  auto lock = detail::lock_sessions();
  return detail::read(store, account, edit_id);
}

model::Result<std::optional<EditSession>> open_session_for(const store::Store& store, const std::string& account,
                                                           const std::string& file_uuid) {
  auto lock = detail::lock_sessions();
  auto sessions = store.edits(account);
  if (!sessions) return std::move(sessions).error();
  for (auto& session : detail::only_trusted(store, std::move(*sessions))) {
    // A session in "opening" has no checksum recorded yet, so it is passed over. The first match
    // wins, which makes the result depend on the order in which the store lists the rows.
    if (session.file_uuid == file_uuid && session.state != EditState::Opening) {
      return std::optional<EditSession>(std::move(session));
    }
  }
  return std::optional<EditSession>();
}

bool holds_work(const store::Store& store, const EditSession& session) {
  // The record alone settles these cases, sparing the hash of a large copy.
  if (session.state != EditState::Editing || session.pending_item || session.closing) return true;
  const auto copy = copy_of(store, session);
  if (!file_state(copy)) return false;
  auto checksum = spool::checksum(copy);
  // A copy that cannot be hashed counts as work, so a read error never leads to its removal. A
  // save that left the bytes unchanged does not count.
  return !checksum || *checksum != session.synced_checksum;
}

model::Result<bool> replace_if_stale(const store::Store& store, const std::string& account,
                                     const std::string& edit_id, std::uint32_t latest,
                                     open_files::OpenFiles& open_files) {
  auto session = get(store, account, edit_id);
  if (!session) return std::move(session).error();
  // A copy that may not be read counts as missing: only its row goes.
  const auto path = copy_of(store, *session);
  const bool trusted = trusted_copy(store.directory(), path);
  // Taken before the hashing and the probe, then compared again under the lock: a save by the
  // user's app changes the file but not the row. With base version 4 and `latest` 4, a present
  // copy is kept at once, while a missing one goes on towards removal.
  const auto copy = trusted ? file_state(path) : std::nullopt;
  // A copy deleted while it held no work is as good as stale: reopening it
  // could only hand a missing file to its program.
  if (copy && latest <= session->base_version) return false;
  // Hashing and the probe may take seconds; nothing is held while they run.
  if (trusted && holds_work(store, *session)) return false;
  if (copy && open_files.presence(path) == open_files::Presence::Open) {
    return model::Error::invalid("A newer version is in Corvanta. Close this file in its app, then open it again");
  }

  auto lock = detail::lock_sessions();
  auto now = detail::read(store, account, edit_id);
  if (!now) return true;  // already ended meanwhile: nothing left to replace
  // It moved on meanwhile (a change was queued), or the copy was saved while
  // it was looked at: keep it.
  if (*now != *session || (trusted ? file_state(path) : std::nullopt) != copy) return false;
  return detail::remove_as_seen(store, *now, lock, copy);
}

std::optional<EditSession> session_for(const store::Store& store, const std::string& account,
                                       const model::QueueItem& item) {
  auto lock = detail::lock_sessions();
  return detail::pending_session(store, account, item);
}

model::Status remove(const store::Store& store, const EditSession& session) {
  auto lock = detail::lock_sessions();
  return detail::remove(store, session, lock);
}

model::Result<std::size_t> remove_abandoned(const store::Store& store) {
  auto sessions = store.all_edits();
  if (!sessions) return std::move(sessions).error();
  std::size_t removed = 0;
  for (const EditSession& listed : *sessions) {
    if (listed.state != EditState::Opening) continue;
    // Locked anew for each session and released at the end of the pass, so other operations can
    // run in between. The list was read without the lock, hence the second read.
    auto lock = detail::lock_sessions();
    auto session = detail::read(store, listed.account, listed.id);
    // Removal is tried only on an unchanged row, and a failure just leaves the count alone: of
    // three sessions with one that cannot be removed, the answer is 2.
    if (session && *session == listed && detail::remove(store, listed, lock)) ++removed;
  }
  return removed;
}

}  // namespace editing
