#pragma once

#include <optional>

#include "app/worker/upload_records.h"
#include "model/account.h"
#include "model/queue_item.h"
#include "model/result.h"
#include "store/store.h"

namespace worker {

// Carries out the item's cancel request: marks it cancelling, finds its
// upload in the workspace by the operation key when no session is known,
// deletes the upload, then marks the item cancelled and releases what
// waited for it (the edit goes back to editing, a filed PDF waits to be
// filed again, the spool copy goes). An upload the workspace does not know
// (look-up 404) or no longer has (DELETE 404 or 410) is cancelled here only.
// When the workspace had already completed the upload, answers its file and
// leaves the item cancelling, for the caller to record completed.
model::Result<std::optional<RemoteFile>> cancel(const store::Store& store, const model::Account& account,
                                                model::QueueItem& item);

}  // namespace worker
