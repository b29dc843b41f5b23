#include "watched/filing.h"

#include <system_error>

#include "spool/spool.h"
#include "watched/attributes.h"
#include "watched/filed.h"

namespace watched {

namespace {

model::Status put(const store::Store& store, const WatchedFile& record) {
  return store.put_watched(record.account, record.id, record.path, record);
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
  auto record = store.watched_file(account, id);
  if (!record) return model::Error::invalid("This file is no longer waiting to be filed");
  if (record->state != WatchedState::ToFile) return model::Error::invalid("This file is already filed");
  const auto current = attributes(record->path, Links::Follow);
  if (!current) return model::Error::invalid("This file was moved or deleted");

  auto item = spool::capture(store, account, record->path);
  if (!item) return std::move(item).error();
  item->destination = destination;

  record->file_size = current->size;
  record->modified = current->modified;
  record->state = WatchedState::Filing;
  record->queue_item = item->id;

  if (auto inserted = store.insert_batch({*item}); !inserted) {
    std::error_code ignored;
    std::filesystem::remove(item->spool, ignored);
    return std::move(inserted).error();
  }
  if (auto stored = put(store, *record); !stored) return std::move(stored).error();
  return std::move(*item);
}

model::Status dismiss(const store::Store& store, const std::string& account, const std::string& id) {
  auto record = store.watched_file(account, id);
  if (!record) return model::Error::invalid("This file is no longer waiting to be filed");
  if (record->state != WatchedState::ToFile) return model::Error::invalid("This file is already filed");
  record->state = WatchedState::Dismissed;
  return put(store, *record);
}

model::Result<std::optional<WatchedFile>> for_item(const store::Store& store, const std::string& account,
                                                   const std::string& item_id) {
  auto records = store.watched_files(account);
  if (!records) return std::move(records).error();
  for (WatchedFile& record : *records) {
    if (record.queue_item == item_id) return std::optional(std::move(record));
  }
  return std::optional<WatchedFile>();
}

model::Status release(const store::Store& store, WatchedFile record) {
  record.state = WatchedState::ToFile;
  record.queue_item.reset();
  return put(store, record);
}

model::Result<WatchedFile> mark_filed(const store::Store& store, WatchedFile record) {
  record.state = WatchedState::Filed;
  if (auto stored = put(store, record); !stored) return std::move(stored).error();
  return record;
}

model::Status released(const store::Store& store, const std::string& account, const model::QueueItem& item) {
  auto record = for_item(store, account, item.id);
  if (!record) return std::move(record).error();
  if (!*record) return {};
  return release(store, std::move(**record));
}

model::Status uploaded(const store::Store& store, const std::string& account, const model::QueueItem& item,
                       const WallClock& wall_clock) {
  auto record = for_item(store, account, item.id);
  if (!record) return std::move(record).error();
  if (!*record) return {};
  auto filed = mark_filed(store, std::move(**record));
  if (!filed) return std::move(filed).error();
  // A PDF that cannot be moved now stays filed; the next scan tries again.
  (void)settle_filed(store, std::move(*filed), wall_clock);
  return {};
}

}  // namespace watched
