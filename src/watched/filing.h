#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/destination.h"
#include "model/queue_item.h"
#include "model/result.h"
#include "model/watched_file.h"
#include "store/store.h"
#include "watched/wall_clock.h"

namespace watched {

// The account's PDFs waiting to be filed, oldest first.
model::Result<std::vector<model::WatchedFile>> to_file(const store::Store& store, const std::string& account);

// Queues the waiting PDF `id` for upload to `destination` and marks it
// filing. Answers the new queue item, which is already stored.
model::Result<model::QueueItem> file(const store::Store& store, const std::string& account, const std::string& id,
                                     const model::Destination& destination);

// Stops offering the waiting PDF `id` until it changes. A record that cannot
// be read (gone meanwhile, say) is "This file is no longer waiting to be
// filed"; one that no longer waits is "This file is already filed".
model::Status dismiss(const store::Store& store, const std::string& account, const std::string& id);

// The record filed through the queue item `item_id`, oldest first; none
// when no record names it.
model::Result<std::optional<model::WatchedFile>> for_item(const store::Store& store, const std::string& account,
                                                   const std::string& item_id);

// The upload of `item` was cancelled: its PDF waits to be filed again.
model::Status released(const store::Store& store, const std::string& account, const model::QueueItem& item);

// The upload of `item` completed: its PDF is marked filed and moved into
// "Filed" (a failed move is left to the next scan).
model::Status uploaded(const store::Store& store, const std::string& account, const model::QueueItem& item,
                       const WallClock& wall_clock = system_seconds);

// The record-level halves of `released` and `uploaded`, shared with the scan;
// the caller holds `detail::lock_records` and has just read `record`.
model::Status release(const store::Store& store, model::WatchedFile record);
model::Result<model::WatchedFile> mark_filed(const store::Store& store, model::WatchedFile record);

}  // namespace watched
