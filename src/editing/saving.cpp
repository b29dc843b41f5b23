#include "editing/saving.h"

#include <system_error>

#include "editing/file_state.h"
#include "editing/leftovers.h"
#include "editing/local_copy.h"
#include "editing/sessions.h"
#include "editing/set_aside.h"
#include "editing/session_lock.h"
#include "editing/stored.h"
#include "spool/spool.h"

namespace editing {

using model::EditSession;
using model::EditState;

namespace {

using OptionalSession = std::optional<EditSession>;

void delete_spool_copy(const model::QueueItem& item) {
  std::error_code ignored;
  std::filesystem::remove(item.spool, ignored);
}

// How often an operation that works on the copy outside the lock starts
// again when the session moved on meanwhile; sessions move on only through
// a few one-off steps, so this is never reached in practice.
constexpr int attempts = 8;

// The copy at `copy`, as checked, captured into the spool as the next
// version of `session`. Made without the lock: a copy of several gigabytes
// takes its time.
model::Result<model::QueueItem> capture_version(const store::Store& store, const std::string& account,
                                                const EditSession& session, const std::filesystem::path& copy) {
  auto item = spool::capture(store, account, copy);
  if (!item) return item;
  item->version_of = model::VersionTarget{session.file_uuid, session.copy_to.client_uuid, session.base_version,
                                          session.id};
  return item;
}

// Queues the captured version and stores the session as saving, both or
// neither. The lock is held and `session` is as stored.
model::Result<model::QueueItem> queue_version(const store::Store& store, EditSession session,
                                              model::QueueItem item) {
  session.pending_item = item.id;
  session.state = EditState::Saving;
  auto inserted = store.insert_version(item, session);
  if (!inserted || !*inserted) delete_spool_copy(item);
  if (!inserted) return std::move(inserted).error();
  if (!*inserted) return model::Error::invalid("This change is already saving");
  return item;
}

// What the saved copy says about a finished edit whose last version landed:
// whether the edit ends, and the copy as it was looked at, which the end
// then deletes only if it is still that file.
struct AfterLanding {
  bool ends = false;
  std::optional<FileState> seen;
};

// Read without the lock. A missing copy may be mid-save by an editor that
// deletes and rewrites, and a file that may not be read may hold a later
// change: the edit stays for both. Anything else in the copy's place holds
// nothing more to upload.
AfterLanding after_landing(const store::Store& store, const EditSession& session, const std::string& landed) {
  const auto copy = copy_of(store, session);
  if (!trusted_copy(store.directory(), copy)) return {};
  auto seen = file_state(copy);
  if (!seen) return {};
  auto checksum = spool::checksum(copy);
  if (checksum) return {*checksum == landed, seen};
  // A folder in the copy's place is nothing an end sets aside.
  std::error_code ignored;
  if (std::filesystem::is_regular_file(copy, ignored)) return {};
  return {true, std::nullopt};
}

// Writes the changed session and answers it.
model::Result<OptionalSession> store_and_answer(const store::Store& store, const std::string& account,
                                                EditSession session) {
  if (auto stored = store.put_edit(account, session.id, session); !stored) return std::move(stored).error();
  return OptionalSession(std::move(session));
}

}  // namespace

model::Result<std::optional<model::QueueItem>> queue_if_changed(const store::Store& store, const std::string& account,
                                                                EditSession session) {
  const auto copy = copy_of(store, session);
  if (!trusted_copy(store.directory(), copy)) return std::optional<model::QueueItem>();
  // The change watch checksums a settled copy on every pass: without the lock.
  auto checksum = spool::checksum(copy);
  if (!checksum) return std::move(checksum).error();
  if (*checksum == session.synced_checksum) return std::optional<model::QueueItem>();
  auto item = capture_version(store, account, session, copy);
  if (!item) return std::move(item).error();

  auto lock = detail::lock_sessions();
  auto stored = detail::read(store, account, session.id);
  if (!stored || *stored != session) {  // ended or moved on meanwhile
    delete_spool_copy(*item);
    return std::optional<model::QueueItem>();
  }
  auto queued = queue_version(store, std::move(session), std::move(*item));
  if (!queued) return std::move(queued).error();
  return std::optional<model::QueueItem>(std::move(*queued));
}

model::Result<OptionalSession> saved(const store::Store& store, const std::string& account,
                                     const model::QueueItem& item, std::uint32_t version, std::uint64_t now) {
  auto landed = [&](EditSession session) {
    session.synced_checksum = item.checksum;
    session.saved_version = version;
    session.base_version = version;
    session.saved_at = now;
    session.pending_item.reset();
    session.state = EditState::Editing;
    return session;
  };

  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::optional<EditSession> seen;
    {
      auto lock = detail::lock_sessions();
      auto session = detail::pending_session(store, account, item);
      if (!session) return OptionalSession();
      if (!session->closing) return store_and_answer(store, account, landed(std::move(*session)));
      seen = std::move(session);
    }

    // The user finished the edit: it ends unless the copy changed since the
    // version was captured. The copy is hashed without the lock.
    const AfterLanding after = after_landing(store, *seen, item.checksum);

    auto lock = detail::lock_sessions();
    auto session = detail::pending_session(store, account, item);
    if (!session) return OptionalSession();
    if (*session != *seen) continue;
    auto changed = landed(std::move(*session));
    if (after.ends) {
      // A save made since the copy was looked at keeps the edit going: the
      // change watch takes it as the next version.
      auto removed = detail::remove_as_seen(store, changed, lock, after.seen);
      if (removed && *removed) return OptionalSession();
      if (!removed && !removed.error().is(model::Error::Kind::Invalid)) return std::move(removed).error();
    }
    changed.closing = false;
    return store_and_answer(store, account, std::move(changed));
  }
  return model::Error::invalid("This change is already saving");
}

model::Result<OptionalSession> failed(const store::Store& store, const std::string& account,
                                      const model::QueueItem& item) {
  auto lock = detail::lock_sessions();
  auto session = detail::pending_session(store, account, item);
  if (!session) return OptionalSession();
  session->state = EditState::Failed;
  return store_and_answer(store, account, std::move(*session));
}

model::Result<OptionalSession> settle(const store::Store& store, const std::string& account,
                                      const model::QueueItem& item, EditState state) {
  auto lock = detail::lock_sessions();
  auto session = detail::pending_session(store, account, item);
  if (!session) return OptionalSession();
  session->pending_item.reset();
  session->closing = false;
  session->state = state;
  return store_and_answer(store, account, std::move(*session));
}

model::Status retrying(const store::Store& store, const std::string& account, const model::QueueItem& item) {
  auto lock = detail::lock_sessions();
  auto session = detail::pending_session(store, account, item);
  if (!session) return {};
  session->state = EditState::Saving;
  return store.put_edit(account, session->id, *session);
}

model::Result<std::vector<model::QueueItem>> finish(const store::Store& store, const std::string& account,
                                                    const std::string& edit_id) {
  using Items = std::vector<model::QueueItem>;

  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::optional<EditSession> seen;
    {
      auto lock = detail::lock_sessions();
      auto session = detail::read(store, account, edit_id);
      if (!session) return std::move(session).error();
      switch (session->state) {
        case EditState::Opening: {
          if (auto removed = detail::remove(store, *session, lock); !removed) return std::move(removed).error();
          return Items();
        }
        case EditState::Editing: seen = std::move(*session); break;
        case EditState::Saving: {
          session->closing = true;
          if (auto stored = store.put_edit(account, edit_id, *session); !stored) return std::move(stored).error();
          return Items();
        }
        case EditState::Conflict:
        case EditState::Failed:
          return model::Error::invalid("Save your changes as a copy or discard them first");
      }
    }

    // Hashed and captured without the lock. Only a copy that is gone has
    // nothing to save: one that may not be read or looked at might hold
    // changes, and the edit does not end as if it held none.
    std::optional<model::QueueItem> item;
    std::optional<FileState> looked;
    auto copy = existing_copy(store, *seen);
    if (!copy) return std::move(copy).error();
    if (*copy) {
      if (!trusted_copy(store.directory(), **copy)) return model::Error::io("the copy lies outside the editing folder");
      looked = file_state(**copy);
      auto checksum = spool::checksum(**copy);
      if (!checksum) return std::move(checksum).error();
      if (*checksum != seen->synced_checksum) {
        auto captured = capture_version(store, account, *seen, **copy);
        if (!captured) return std::move(captured).error();
        item = std::move(*captured);
      }
    }

    auto lock = detail::lock_sessions();
    auto session = detail::read(store, account, edit_id);
    if (!session || *session != *seen) {
      if (item) delete_spool_copy(*item);
      if (!session) return std::move(session).error();
      continue;
    }
    if (!item) {
      auto ended = detail::remove_as_seen(store, *session, lock, looked);
      if (!ended) return std::move(ended).error();
      if (*ended) return Items();
      continue;  // saved meanwhile: hashed again, and queued as the next version
    }
    session->closing = true;
    auto queued = queue_version(store, std::move(*session), std::move(*item));
    if (!queued) return std::move(queued).error();
    return Items{std::move(*queued)};
  }
  return model::Error::invalid("This change is already saving");
}

model::Result<std::optional<std::string>> discard(const store::Store& store, const std::string& account,
                                                  const std::string& edit_id) {
  auto lock = detail::lock_sessions();
  auto session = detail::read(store, account, edit_id);
  if (!session) return std::move(session).error();
  if (auto removed = detail::remove(store, *session, lock); !removed) return std::move(removed).error();
  return std::move(session->pending_item);
}

model::Result<model::QueueItem> save_copy(const store::Store& store, const std::string& account,
                                          const std::string& edit_id) {
  std::optional<EditSession> seen;
  std::optional<SetAside> aside;
  std::filesystem::path copy;
  {
    auto lock = detail::lock_sessions();
    auto session = detail::read(store, account, edit_id);
    if (!session) return std::move(session).error();
    // A version refused for good (the file deleted meanwhile, access taken
    // away) leaves the change in the copy alone, as a conflict does.
    if (session->state != EditState::Conflict && session->state != EditState::Failed) {
      return model::Error::invalid("Only refused changes can be saved as a copy");
    }
    copy = copy_of(store, *session);
    if (!trusted_copy(store.directory(), copy)) return model::Error::io("the copy lies outside the editing folder");
    auto set_aside = SetAside::copy_at(store.directory(), copy);
    if (!set_aside) return std::move(set_aside).error();
    aside = std::move(*set_aside);
    seen = std::move(*session);
    if (aside) detail::hold_aside(edit_id);
  }

  // Captured without the lock; set aside, the copy is out of every other
  // operation's reach meanwhile.
  auto item = spool::capture(store, account, aside ? aside->aside : copy);

  auto lock = detail::lock_sessions();
  auto session = detail::read(store, account, edit_id);  // still held aside: not brought back
  detail::release_aside(edit_id);
  if (!session) {  // discarded meanwhile: the edit is over
    if (item) delete_spool_copy(*item);
    if (aside) aside->discard();
    return model::Error::invalid("This file is no longer open for editing");
  }
  // Every failure from here on leaves the session as it was, its copy back
  // in place.
  auto fail = [&](model::Error failure) {
    return aside ? aside->put_back_after(std::move(failure)) : std::move(failure);
  };
  if (!item) return fail(std::move(item).error());
  if (*session != *seen) {
    delete_spool_copy(*item);
    return fail(model::Error::invalid("This file is no longer open for editing"));
  }
  item->file_name = copy_name(seen->file_name);
  item->destination = seen->copy_to;
  auto inserted = store.insert(*item);
  if (!inserted || !*inserted) {
    delete_spool_copy(*item);
    if (!inserted) return fail(std::move(inserted).error());
    return fail(model::Error::invalid("This copy is already saving"));
  }
  if (auto deleted = store.delete_edit(account, edit_id); !deleted) {
    return fail(std::move(deleted).error());  // the copy item stays queued; the session stays as it was
  }
  lock.unlock();
  if (aside) aside->discard();
  detail::remove_leftovers(store.directory(), copy);
  return item;
}

std::string copy_name(const std::string& workspace_name) {
  // The name read as a path: its last component, then stem and extension.
  std::string_view name = workspace_name;
  while (name.size() > 1 && name.ends_with('/')) name.remove_suffix(1);
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name == "." || name == "..") name = {};

  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name) + " (my changes)";
  return std::string(name.substr(0, dot)) + " (my changes)." + std::string(name.substr(dot + 1));
}

}  // namespace editing
