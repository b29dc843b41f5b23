/*
 * Cancels an upload in the workspace first and locally after. The item is saved as cancelling
 * before any request, and becomes cancelled only when no upload was found or its removal was
 * confirmed. An error on the way returns early with the item still cancelling, so a later call can
 * go through the same steps again, using the session if one was saved.
 */
#include "app/worker/cancel.h"

#include <filesystem>

#include "app/network/request.h"
#include "app/worker/path_segment.h"
#include "editing/saving.h"
#include "spool/spool.h"
#include "watched/filing.h"

namespace worker {
namespace {

constexpr const char* unconfirmed = "Cancellation could not be confirmed. Retry";

bool api_status(const model::Error& error, std::uint16_t status) {
  return error.is(model::Error::Kind::Api) && error.status() == status;
}

// The session of the item's upload, looked up by its operation key: none
// when the workspace knows no such upload or the item names no Client.
model::Result<std::optional<std::string>> look_up(const model::Account& account, const model::QueueItem& item) {
  // A destination wins over `version_of` when an item has both.
  const std::string* client = item.destination  ? &item.destination->client_uuid
                              : item.version_of ? &item.version_of->client_uuid
                                                : nullptr;
  if (client == nullptr) return std::optional<std::string>();
  auto client_segment = path_segment(*client);
  // An item without an operation key of its own is looked up by its id.
  auto operation_segment = path_segment(item.operation_uuid.value_or(item.id));
  if (!client_segment || !operation_segment) return model::Error::invalid("This Client or folder is unavailable");
  auto found = network::request<Envelope>(
      account, network::Method::Get, "/clients/" + *client_segment + "/uploads/operations/" + *operation_segment);
  if (!found) {
    if (api_status(found.error(), 404)) return std::optional<std::string>();
    return std::move(found).error();
  }
  return std::optional<std::string>(std::move(found->data.uuid));
}

// Deletes the upload: none once it is gone, the workspace's file when it had
// completed it first.
model::Result<std::optional<RemoteFile>> remove_upload(const model::Account& account, const std::string& session) {
  auto path = upload_path(session);
  if (!path) return std::move(path).error();
  auto deleted = network::request<Envelope>(account, network::Method::Delete, *path);
  if (deleted) return std::optional<RemoteFile>();
  // Already gone counts as deleted, so repeating a cancel whose answer was lost still succeeds.
  if (api_status(deleted.error(), 404) || api_status(deleted.error(), 410)) return std::optional<RemoteFile>();
  if (!api_status(deleted.error(), 409)) return std::move(deleted).error();

  // 409: the upload went on to completion before the cancel reached it.
  auto reread = network::request<Envelope>(account, network::Method::Get, *path);
  if (!reread) return std::move(reread).error();
  // Any other status, or a completed upload without its file, proves neither outcome, so the
  // caller gets an error instead of a guess.
  if (reread->data.status == "completed" && reread->data.file) return std::optional<RemoteFile>(*reread->data.file);
  return model::Error::invalid(unconfirmed);
}

}  // namespace

model::Result<std::optional<RemoteFile>> cancel(const store::Store& store, const model::Account& account,
                                                model::QueueItem& item) {
  item.state = model::QueueState::Cancelling;
  if (auto saved = store.save(item); !saved) return std::move(saved).error();

  bool known = item.session.has_value();
  if (!known) {
    auto found = look_up(account, item);
    if (!found) return std::move(found).error();
    if (*found) {
      item.session = std::move(**found);
      // Saved before the delete, so a cancel that stops here need not look the session up again.
      if (auto saved = store.save(item); !saved) return std::move(saved).error();
      known = true;
    }
  }
  if (known) {
    auto removed = remove_upload(account, *item.session);
    if (!removed) return std::move(removed).error();
    // The workspace kept the file, so the steps below must not run: they would mark a finished
    // upload cancelled and drop its copy.
    if (*removed) return removed;
  }

  item.state = model::QueueState::Cancelled;
  // This save comes before the clean-up: if it fails, the edit, the filing and the spool copy are
  // untouched. Failures after it are ignored, and the cancel still counts as done.
  if (auto saved = store.save(item); !saved) return std::move(saved).error();
  (void)editing::settle(store, item.account, item, model::EditState::Editing);
  (void)watched::released(store, item.account, item);
  // With an error code, `remove` reports a failure there instead of throwing; a copy that is
  // already missing is no error.
  std::error_code ignored;
  std::filesystem::remove(spool::copy_of(store, item), ignored);
  return std::optional<RemoteFile>();
}

}  // namespace worker
