#include "editing/saving.h"

#include <system_error>

#include "editing/file_state.h"
#include "editing/set_aside.h"
#include "editing/session_lock.h"
#include "editing/stored.h"
#include "spool/spool.h"

namespace editing {
namespace {

using OptionalSession = std::optional<EditSession>;

void delete_spool_copy(const model::QueueItem& item) {
  std::error_code ignored;
  std::filesystem::remove(item.spool, ignored);
}

// Captures the copy and queues it as a new version; the lock is held.
model::Result<model::QueueItem> queue_version(const store::Store& store, const std::string& account,
                                              EditSession session) {
  auto item = spool::capture(store, account, session.local_path);
  if (!item) return item;
  item->version_of = model::VersionTarget{session.file_uuid, session.copy_to.client_uuid, session.base_version,
                                          session.id};
  auto inserted = store.insert(*item);
  if (!inserted || !*inserted) delete_spool_copy(*item);
  if (!inserted) return std::move(inserted).error();
  if (!*inserted) return model::Error::invalid("This change is already saving");

  session.pending_item = item->id;
  session.state = EditState::Saving;
  // A failure here leaves the item queued and the session in editing.
  if (auto stored = store.put_edit(account, session.id, session); !stored) return std::move(stored).error();
  return item;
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
  // The change watch checksums a settled copy on every pass: without the lock.
  auto checksum = spool::checksum(session.local_path);
  if (!checksum) return std::move(checksum).error();
  if (*checksum == session.synced_checksum) return std::optional<model::QueueItem>();

  auto lock = detail::lock_sessions();
  auto stored = detail::read(store, account, session.id);
  if (!stored || *stored != session) return std::optional<model::QueueItem>();  // ended or moved on meanwhile
  auto item = queue_version(store, account, std::move(session));
  if (!item) return std::move(item).error();
  return std::optional<model::QueueItem>(std::move(*item));
}

model::Result<OptionalSession> saved(const store::Store& store, const std::string& account,
                                     const model::QueueItem& item, std::uint32_t version, std::uint64_t now) {
  auto lock = detail::lock_sessions();
  auto session = detail::pending_session(store, account, item);
  if (!session) return OptionalSession();
  session->synced_checksum = item.checksum;
  session->saved_version = version;
  session->base_version = version;
  session->saved_at = now;
  session->pending_item.reset();
  session->state = EditState::Editing;

  if (session->closing) {
    // A copy that cannot be read holds nothing more to upload: the version
    // that just landed is the last one.
    auto checksum = spool::checksum(session->local_path);
    if (!checksum || *checksum == item.checksum) {
      auto removed = detail::remove(store, *session);
      if (removed) return OptionalSession();
      if (!removed.error().is(model::Error::Kind::Invalid)) return std::move(removed).error();
    }
  }
  session->closing = false;
  return store_and_answer(store, account, std::move(*session));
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
  auto lock = detail::lock_sessions();
  auto session = detail::read(store, account, edit_id);
  if (!session) return std::move(session).error();

  auto end = [&]() -> model::Result<Items> {
    if (auto removed = detail::remove(store, *session); !removed) return std::move(removed).error();
    return Items();
  };

  switch (session->state) {
    case EditState::Opening: return end();
    case EditState::Editing: {
      if (!file_state(session->local_path)) return end();
      auto checksum = spool::checksum(session->local_path);
      if (!checksum) return std::move(checksum).error();
      if (*checksum == session->synced_checksum) return end();
      session->closing = true;
      auto item = queue_version(store, account, *session);
      if (!item) return std::move(item).error();
      return Items{std::move(*item)};
    }
    case EditState::Saving: {
      session->closing = true;
      if (auto stored = store.put_edit(account, edit_id, *session); !stored) return std::move(stored).error();
      return Items();
    }
    case EditState::Conflict:
    case EditState::Failed: break;
  }
  return model::Error::invalid("Save your changes as a copy or discard them first");
}

model::Result<std::optional<std::string>> discard(const store::Store& store, const std::string& account,
                                                  const std::string& edit_id) {
  auto lock = detail::lock_sessions();
  auto session = detail::read(store, account, edit_id);
  if (!session) return std::move(session).error();
  if (auto removed = detail::remove(store, *session); !removed) return std::move(removed).error();
  return std::move(session->pending_item);
}

model::Result<model::QueueItem> save_copy(const store::Store& store, const std::string& account,
                                          const std::string& edit_id) {
  auto lock = detail::lock_sessions();
  auto session = detail::read(store, account, edit_id);
  if (!session) return std::move(session).error();
  if (session->state != EditState::Conflict) {
    return model::Error::invalid("Only refused changes can be saved as a copy");
  }

  auto set_aside = SetAside::folder_of(store.directory(), session->local_path);
  if (!set_aside) return std::move(set_aside).error();
  std::optional<SetAside> aside = std::move(*set_aside);
  auto put_back = [&] {
    if (aside) SetAside::put_back(std::move(*aside));
  };

  auto file = aside ? aside->aside / session->local_path.filename() : session->local_path;
  auto item = spool::capture(store, account, file);
  if (!item) {
    put_back();
    return item;
  }
  item->file_name = copy_name(session->file_name);
  item->destination = session->copy_to;

  auto inserted = store.insert(*item);
  if (!inserted || !*inserted) {
    delete_spool_copy(*item);
    put_back();
    if (!inserted) return std::move(inserted).error();
    return model::Error::invalid("This copy is already saving");
  }
  if (auto deleted = store.delete_edit(account, edit_id); !deleted) {
    put_back();  // the copy item stays queued; the session stays in conflict
    return std::move(deleted).error();
  }
  if (aside) aside->discard();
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
