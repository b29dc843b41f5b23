/*
 * Takes a record through its states as its PDF is offered, queued and uploaded: from ToFile to
 * Filing or Dismissed, from Filing back to ToFile on a cancelled upload, or on to Filed on a
 * completed one. Functions that start from an id or a queue item and write take the records lock
 * and read the record under it, so they decide on what is stored at that moment. The queue item's
 * id, kept in the record, leads from the end of an upload back to its PDF.
 */
#include "watched/filing.h"

#include <system_error>

#include "spool/spool.h"
#include "store/settings.h"
#include "watched/containment.h"
#include "watched/attributes.h"
#include "watched/filed.h"
#include "watched/records_lock.h"

namespace watched {

using model::WatchedFile;
using model::WatchedState;

namespace {

model::Status put(const store::Store& store, const WatchedFile& record) {
  return store.put_watched(record.account, record.id, record.path, record);
}

// A failed removal is ignored, so the caller can return the error that made the copy useless.
void delete_spool_copy(const model::QueueItem& item) {
  std::error_code ignored;
  std::filesystem::remove(item.spool, ignored);
}

// The stored record `id`, as long as it waits to be filed.
model::Result<WatchedFile> waiting(const store::Store& store, const std::string& account, const std::string& id) {
  auto record = store.watched_file(account, id);
  if (!record) return model::Error::invalid("This file is no longer waiting to be filed");
  // Filing, Filed and Dismissed records all get this answer.
  if (record->state != WatchedState::ToFile) return model::Error::invalid("This file is already filed");
  return std::move(*record);
}

}  // namespace

model::Result<std::vector<WatchedFile>> to_file(const store::Store& store, const std::string& account) {
  auto records = store.watched_files(account);
  if (!records) return std::move(records).error();
  std::erase_if(*records, [](const WatchedFile& record) { return record.state != WatchedState::ToFile; });
  return std::move(*records);
}

model::Result<model::QueueItem> file(const store::Store& store, const std::string& account, const std::string& id,
                                     const model::Destination& destination) {
  // Only the path is carried out of the first locked block; the record is read afresh after the
  // copy.
  std::filesystem::path path;
  {
    auto lock = detail::lock_records();
    auto record = waiting(store, account, id);
    if (!record) return std::move(record).error();
    auto settings = store::settings(store, account);
    if (!settings) return std::move(settings).error();
    if (!in_watched_folder(*record, settings->watched_folders)) {
      return model::Error::invalid("The watched folder is unavailable");
    }
    path = record->path;
  }
  // Read before the copy on purpose: if the PDF changes while it is copied, the record holds the
  // older size or time, and `settle_filed` sees the difference and offers it again instead of
  // moving it.
  const auto current = attributes(path, Links::Follow);
  if (!current) return model::Error::invalid("This file was moved or deleted");

  // The copy may take minutes: the records stay free meanwhile, and whether
  // the PDF still waits is asked again before anything is written.
  auto item = spool::capture(store, account, path);
  if (!item) return std::move(item).error();
  item->destination = destination;

  auto lock = detail::lock_records();
  auto record = waiting(store, account, id);
  if (!record) {
    // The item has not been stored yet, so the copy would be left behind without a queue entry.
    delete_spool_copy(*item);
    return std::move(record).error();
  }
  record->file_size = current->size;
  record->modified = current->modified;
  record->state = WatchedState::Filing;
  // Lets `for_item` find this record when the upload ends.
  record->queue_item = item->id;
  if (auto stored = store.insert_filing(*item, *record); !stored) {
    delete_spool_copy(*item);
    return std::move(stored).error();
  }
  return std::move(*item);
}

model::Status dismiss(const store::Store& store, const std::string& account, const std::string& id) {
  auto lock = detail::lock_records();
  auto record = waiting(store, account, id);
  if (!record) return std::move(record).error();
  // Size and time stay as recorded: the scan skips a dismissed PDF while both match and offers it
  // again once either differs.
  record->state = WatchedState::Dismissed;
  return put(store, *record);
}

model::Result<std::optional<WatchedFile>> for_item(const store::Store& store, const std::string& account,
                                                   const std::string& item_id) {
  auto records = store.watched_files(account);
  if (!records) return std::move(records).error();
  for (WatchedFile& record : *records) {
    // A record without a queue item holds an empty optional, which equals no id. The first match
    // in the store's order wins.
    if (record.queue_item == item_id) return std::optional(std::move(record));
  }
  return std::optional<WatchedFile>();
}

model::Status release(const store::Store& store, WatchedFile record) {
  record.state = WatchedState::ToFile;
  // Cuts the tie to the cancelled upload, so the record no longer answers to that item's id.
  record.queue_item.reset();
  return put(store, record);
}

model::Result<WatchedFile> mark_filed(const store::Store& store, WatchedFile record) {
  record.state = WatchedState::Filed;
  if (auto stored = put(store, record); !stored) return std::move(stored).error();
  // Hands back the record as stored, ready to be passed to `settle_filed`.
  return record;
}

model::Status released(const store::Store& store, const std::string& account, const model::QueueItem& item) {
  auto lock = detail::lock_records();
  auto record = for_item(store, account, item.id);
  if (!record) return std::move(record).error();
  // An upload that no record names did not come from a waiting PDF; there is nothing to release,
  // and that is a success.
  if (!*record) return {};
  return release(store, std::move(**record));
}

model::Status uploaded(const store::Store& store, const std::string& account, const model::QueueItem& item,
                       const WallClock& wall_clock) {
  auto lock = detail::lock_records();
  auto record = for_item(store, account, item.id);
  if (!record) return std::move(record).error();
  if (!*record) return {};
  // Filed is stored before the move is tried. If the move then fails, the scan finds the record in
  // that state and settles it; if this write itself fails, the scan can still learn from the
  // completed queue item that the record is to be marked.
  auto filed = mark_filed(store, std::move(**record));
  if (!filed) return std::move(filed).error();
  // A PDF that cannot be moved now stays filed; the next scan tries again.
  if (auto settings = store::settings(store, account)) {
    (void)settle_filed(store, std::move(*filed), settings->watched_folders, wall_clock);
  }
  return {};
}

}  // namespace watched
