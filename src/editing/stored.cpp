#include "editing/stored.h"

#include "editing/leftovers.h"
#include "editing/local_copy.h"
#include "editing/sessions.h"
#include "editing/set_aside.h"

namespace editing::detail {

using model::EditSession;

model::Result<EditSession> read(const store::Store& store, const std::string& account, const std::string& id) {
  auto session = store.edit(account, id);
  if (!session) return model::Error::invalid("This file is no longer open for editing");
  return std::move(session).value();
}

bool copy_trusted(const store::Store& store, const EditSession& session) {
  return trusted_copy(store.directory(), copy_of(store, session));
}

std::vector<EditSession> only_trusted(const store::Store& store, std::vector<EditSession> sessions) {
  std::erase_if(sessions, [&](const EditSession& session) { return !copy_trusted(store, session); });
  return sessions;
}

std::optional<EditSession> pending_session(const store::Store& store, const std::string& account,
                                           const model::QueueItem& item) {
  if (!item.version_of) return std::nullopt;
  auto session = read(store, account, item.version_of->edit_id);
  if (!session || session->pending_item != item.id) return std::nullopt;
  return std::move(session).value();
}

model::Status remove(const store::Store& store, const EditSession& session, std::unique_lock<std::mutex>& held) {
  const auto copy = copy_of(store, session);
  auto set_aside = SetAside::copy_at(store.directory(), copy);
  if (!set_aside) return std::move(set_aside).error();
  if (auto deleted = store.delete_edit(session.account, session.id); !deleted) {
    if (*set_aside) SetAside::put_back(std::move(**set_aside));
    return deleted;
  }
  held.unlock();
  if (*set_aside) (*set_aside)->discard();
  remove_leftovers(store.directory(), copy);
  return {};
}

}  // namespace editing::detail

