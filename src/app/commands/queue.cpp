/*
 * Answers the page's retry and cancel of a queue item, looked up under the signed-in account and
 * refused by its state. Retry rewrites the stored item itself, while cancel only stores a request
 * and leaves the item's state alone here.
 */
#include "app/commands/queue.h"

#include "app/commands/events.h"
#include "editing/saving.h"

namespace commands {

Reply retry(Host& host, Arguments& args) {
  const auto id = args.text("id");
  if (args.refused()) return *args.refused();
  auto account = host.account();
  if (!account) return Reply::error(account.error());
  const auto& store = host.store();
  auto item = store.item(account->id(), id);
  if (!item) return Reply::error(item.error());
  if (item->state != model::QueueState::Failed) return Reply::failure("This file is not waiting for a retry");
  item->state = model::QueueState::Queued;
  // The count, the wait and the error of the failed round go together, so the item starts afresh.
  item->attempts = 0;
  item->retry_at = 0;
  item->error.reset();
  // Saved before the editing session is touched: a failed save leaves the session as it was.
  if (auto saved = store.save(*item); !saved) return Reply::error(saved.error());
  if (auto session = editing::retrying(store, item->account, *item); !session) return Reply::error(session.error());
  emit_changed(host);
  return Reply::null();
}

Reply cancel(Host& host, Arguments& args) {
  const auto id = args.text("id");
  if (args.refused()) return *args.refused();
  auto account = host.account();
  if (!account) return Reply::error(account.error());
  const auto& store = host.store();
  const auto account_id = account->id();
  auto item = store.item(account_id, id);
  if (!item) return Reply::error(item.error());
  // Only a completed item is refused; one in another state, failed included, can be cancelled.
  if (item->state == model::QueueState::Completed) return Reply::failure("This file is already uploaded");
  if (auto requested = store.request_cancel(account_id, id); !requested) return Reply::error(requested.error());
  return Reply::null();
}

}  // namespace commands
