#pragma once

#include <optional>

#include "app/worker/context.h"
#include "app/worker/upload_records.h"
#include "model/queue_item.h"
#include "model/result.h"
#include "store/store.h"

namespace worker {

// Records the item completed with the workspace's `file`: a new version is
// first recorded as saved in its edit (it needs the file's `version`, else
// "The server could not confirm this version" and nothing changes); then
// the item is saved completed, a filed PDF is marked filed and the spool
// copy deleted in the background (the last two may fail unseen).
model::Status completed(const Context& context, const store::Store& store, model::QueueItem& item,
                        const RemoteFile& file);

// Tells the user whether the file went into the document request it was
// meant for; nothing without an outcome.
void notify_request_item(const Context& context, const model::QueueItem& item,
                         const std::optional<RequestItemOutcome>& outcome);

}  // namespace worker
