/*
 * Reads stored edit sessions and removes them, keeping a session's row and its copy on disk in
 * step. A read fetches the row and then tries to bring back a copy left aside, so the caller finds
 * it in its place. Both removals go through one routine that sets the copy aside, compares it with
 * what the caller saw if asked to, deletes the row and only then deletes files. The set of held
 * ids is shared by these functions and lives under the sessions lock.
 */
#include "editing/stored.h"

#include <unordered_set>

#include "editing/leftovers.h"
#include "editing/local_copy.h"
#include "editing/sessions.h"
#include "editing/set_aside.h"
#include "model/paths.h"

namespace editing::detail {

using model::EditSession;

namespace {

// Sessions whose copy an operation under way holds aside; guarded by the
// sessions lock.
std::unordered_set<std::string>& held_aside() {
  // Lives in memory only, so no mark survives the process: after a crash nothing counts as held
  // and the copy can be brought back.
  static std::unordered_set<std::string> held;
  return held;
}

// A null `seen` skips the comparison, while a pointer to an empty optional means the caller saw no
// file. On every return before the row is deleted, `held` is still locked.
model::Result<bool> remove_checked(const store::Store& store, const EditSession& session,
                                   std::unique_lock<std::mutex>& held, const std::optional<FileState>* seen) {
  const auto copy = copy_of(store, session);
  auto set_aside = SetAside::copy_at(store.directory(), copy);
  if (!set_aside) return std::move(set_aside).error();
  // Looks at the file after the move, so a file that replaced the copy since the caller's look is
  // noticed. With nothing set aside the state is none, which matches only a caller that saw none.
  if (seen && (*set_aside ? file_state((*set_aside)->aside) : std::nullopt) != *seen) {
    if (!*set_aside) return false;
    if (auto back = (*set_aside)->put_back(); !back) return std::move(back).error();
    return false;
  }
  // The copy still exists at this point, so a row that cannot be deleted gets its file back.
  if (auto deleted = store.delete_edit(session.account, session.id); !deleted) {
    if (!*set_aside) return std::move(deleted).error();
    return (*set_aside)->put_back_after(std::move(deleted).error());
  }
  held.unlock();
  if (*set_aside) (*set_aside)->discard();
  remove_leftovers(store.directory(), copy);
  return true;
}

}  // namespace

model::Result<EditSession> read(const store::Store& store, const std::string& account, const std::string& id) {
  auto session = store.edit(account, id);
  if (!session) return model::Error::invalid("This file is no longer open for editing");
  // Best effort: a copy that cannot come back does not fail the read.
  bring_back(store, *session);
  return std::move(session).value();
}

bool copy_trusted(const store::Store& store, const EditSession& session) {
  return trusted_copy(store.directory(), copy_of(store, session));
}

std::vector<EditSession> only_trusted(const store::Store& store, std::vector<EditSession> sessions) {
  // Filters before bringing anything back, so no file is moved for a session whose path is
  // refused.
  std::erase_if(sessions, [&](const EditSession& session) { return !copy_trusted(store, session); });
  for (const auto& session : sessions) bring_back(store, session);
  return sessions;
}

std::optional<EditSession> pending_session(const store::Store& store, const std::string& account,
                                           const model::QueueItem& item) {
  if (!item.version_of) return std::nullopt;
  auto session = read(store, account, item.version_of->edit_id);
  // The link must hold both ways: an item naming this session is not enough once the session
  // points to another item or to none.
  if (!session || session->pending_item != item.id) return std::nullopt;
  return std::move(session).value();
}

void bring_back(const store::Store& store, const EditSession& session) {
  if (held_aside().contains(session.id)) return;
  // Its own place first; the stored path too where it is spelled otherwise
  // (a data folder reached by another path when the edit began).
  const auto own = session_folder(store.directory(), session.account, session.id) / session.local_path.filename();
  (void)SetAside::bring_back(store.directory(), own);
  if (!model::same_path(own, session.local_path)) (void)SetAside::bring_back(store.directory(), session.local_path);
}

// A set, not a count: one release clears the mark however often it was set.
void hold_aside(const std::string& id) { held_aside().insert(id); }

void release_aside(const std::string& id) { held_aside().erase(id); }

model::Status remove(const store::Store& store, const EditSession& session, std::unique_lock<std::mutex>& held) {
  // Without a `seen` the answer is never false, so only the error needs passing on.
  auto removed = remove_checked(store, session, held, nullptr);
  if (!removed) return std::move(removed).error();
  return {};
}

model::Result<bool> remove_as_seen(const store::Store& store, const EditSession& session,
                                   std::unique_lock<std::mutex>& held, const std::optional<FileState>& seen) {
  return remove_checked(store, session, held, &seen);
}

}  // namespace editing::detail
