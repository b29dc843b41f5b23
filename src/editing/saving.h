#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/edit_session.h"
#include "model/queue_item.h"
#include "model/result.h"
#include "store/store.h"

// Changed copies on their way up as new versions, the upload worker's
// outcomes of those versions, and the user's end of an edit.
namespace editing {

// Queues the copy as a new version when it differs from the last synced
// content and the stored session is still `session`; none otherwise.
model::Result<std::optional<model::QueueItem>> queue_if_changed(const store::Store& store, const std::string& account,
                                                                model::EditSession session);

// The worker's outcomes of a version item; each changes only the session of
// which the item is still the pending version, and answers none otherwise.
// `version` is the workspace's number of the new version, `now` Unix seconds.
// `saved` also answers none when the edit ended with this version.
model::Result<std::optional<model::EditSession>> saved(const store::Store& store, const std::string& account,
                                                const model::QueueItem& item, std::uint32_t version,
                                                std::uint64_t now);
model::Result<std::optional<model::EditSession>> failed(const store::Store& store, const std::string& account,
                                                 const model::QueueItem& item);
// Clears the pending version and moves to `state`: conflict after the
// workspace refused the version, editing after its upload was cancelled.
model::Result<std::optional<model::EditSession>> settle(const store::Store& store, const std::string& account,
                                                 const model::QueueItem& item, model::EditState state);
// After the user retried the failed version item.
model::Status retrying(const store::Store& store, const std::string& account, const model::QueueItem& item);

// Ends the edit, or marks it to end once its last version lands. Answers the
// version item it queued for unsaved changes, if any.
model::Result<std::vector<model::QueueItem>> finish(const store::Store& store, const std::string& account,
                                                    const std::string& edit_id);
// Removes the edit in any state; answers its pending version for the caller
// to cancel.
model::Result<std::optional<std::string>> discard(const store::Store& store, const std::string& account,
                                                  const std::string& edit_id);
// Uploads changes that the workspace refused (a conflict, or a version that
// failed for good) as a new file beside the original and ends the edit.
model::Result<model::QueueItem> save_copy(const store::Store& store, const std::string& account,
                                          const std::string& edit_id);

// The workspace name of a copy of refused changes: "Budget (my changes).xlsx".
std::string copy_name(const std::string& workspace_name);

}  // namespace editing
