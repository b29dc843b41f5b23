#include "watched/folder_watch.h"

#include <unordered_map>
#include <utility>

#include "model/paths.h"
#include "model/uuid.h"
#include "store/settings.h"
#include "watched/attributes.h"
#include "watched/filed.h"
#include "watched/filing.h"
#include "watched/listing.h"
#include "watched/pdf_name.h"
#include "model/json_writer.h"

namespace watched {

namespace {

constexpr std::uint64_t nanos_per_second = 1'000'000'000;

// Equal exactly when `model::same_path` holds, so that a record is found
// whatever separators its folder was written with.
std::string component_key(const std::filesystem::path& path) {
  std::string key;
  bool leading = true;
  for (const auto& component : path) {
    const bool dot_says_something = std::exchange(leading, false);
    if (component.empty() || (component == "." && !dot_says_something)) continue;
    if (!key.empty() && key.back() != '/') key += '/';
    key += component.native();
  }
  return key;
}

bool watched_parent(const WatchedFile& record, const std::vector<WatchedFolder>& folders) {
  const std::filesystem::path parent = record.path.parent_path();
  for (const WatchedFolder& folder : folders) {
    if (model::same_path(parent, folder.path)) return true;
  }
  return false;
}

bool accepted(const WatchedFolder& folder, const std::string& name, std::uint64_t modified) {
  if (modified / nanos_per_second >= folder.since) return true;
  return folder.existing.has_value() && !folder.existing->contains(name);
}

// The account's records during one pass, found by path.
class Known {
 public:
  explicit Known(std::vector<WatchedFile> records) : records_(std::move(records)) {
    for (std::size_t i = 0; i < records_.size(); ++i) index_[component_key(records_[i].path)] = i;
  }

  std::vector<WatchedFile>& records() { return records_; }
  bool holds(const WatchedFile& record) const { return index_.contains(component_key(record.path)); }
  void forget(const WatchedFile& record) { index_.erase(component_key(record.path)); }

  WatchedFile* find(const std::filesystem::path& path) {
    const auto found = index_.find(component_key(path));
    return found == index_.end() ? nullptr : &records_[found->second];
  }

  void add(WatchedFile record) {
    index_[component_key(record.path)] = records_.size();
    records_.push_back(std::move(record));
  }

 private:
  std::vector<WatchedFile> records_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace

model::Result<Polled> FolderWatch::poll(const store::Store& store, const std::string& account,
                                        const std::vector<WatchedFolder>& folders, Duration now) {
  auto listed = store.watched_files(account);
  if (!listed) return std::move(listed).error();
  Known known(std::move(*listed));
  Polled polled;

  for (WatchedFile& record : known.records()) {
    switch (record.state) {
      case WatchedState::Filing: {
        // Marking the record filed (or releasing it) may have failed when its
        // upload ended; the queue item still tells how it ended.
        if (!record.queue_item) break;
        const auto item = store.item(record.account, *record.queue_item);
        if (!item) break;
        if (item->state == model::QueueState::Cancelled) {
          if (release(store, record)) {
            record.state = WatchedState::ToFile;
            record.queue_item.reset();
            polled.changed = true;
          }
          break;
        }
        if (item->state != model::QueueState::Completed) break;
        auto filed = mark_filed(store, record);
        if (!filed) break;
        record = std::move(*filed);
        [[fallthrough]];
      }
      case WatchedState::Filed: {
        const auto settled = settle_filed(store, record, wall_clock_);
        // A PDF put back to waiting shows in the list again.
        if (settled && *settled == Settled::Reoffered) polled.changed = true;
        break;
      }
      case WatchedState::ToFile:
      case WatchedState::Dismissed: {
        const bool missing = !attributes(record.path, Links::Follow);
        if (!missing && watched_parent(record, folders)) break;
        if (auto deleted = store.delete_watched(record.account, record.id); !deleted) {
          return std::move(deleted).error();
        }
        known.forget(record);
        if (record.state == WatchedState::ToFile) polled.changed = true;
        break;
      }
    }
  }
  for (const WatchedFile& record : known.records()) {
    if (known.holds(record) && !attributes(record.path, Links::Follow)) known.forget(record);
  }

  std::vector<std::string> seen;
  for (const WatchedFolder& folder : folders) {
    auto names = entry_names(folder.path);
    if (!names) continue;
    for (const std::string& entry_name : *names) {
      const std::filesystem::path path = folder.path / entry_name;
      const auto name = pdf_name(path);
      // A record's path must be valid UTF-8 to be stored at all.
      if (!name || !model::is_utf8(path.native())) continue;
      const auto current = attributes(path, Links::Keep);
      if (!current || !current->regular) continue;
      if (!accepted(folder, *name, current->modified)) continue;
      seen.push_back(path.native());

      WatchedFile* const found = known.find(path);
      if (found) {
        if (found->state == WatchedState::Filing || found->state == WatchedState::Filed) continue;
        if (found->file_size == current->size && found->modified == current->modified) continue;
      }
      if (!stability.observe(path.native(), current->size, current->modified, now)) continue;

      WatchedFile record;
      if (found) {
        record = *found;
      } else {
        record.id = model::new_uuid();
        record.account = account;
        record.path = path;
        record.file_name = *name;
      }
      record.file_size = current->size;
      record.modified = current->modified;
      record.detected_at = wall_clock_();
      record.state = WatchedState::ToFile;
      if (auto stored = store.put_watched(record.account, record.id, record.path, record); !stored) {
        return std::move(stored).error();
      }
      if (found) {
        *found = record;
      } else {
        known.add(record);
      }
      polled.files.push_back(std::move(record));
    }
  }
  stability.retain(seen);
  if (!polled.files.empty()) polled.changed = true;
  return polled;
}

model::Result<Polled> FolderWatch::scan(const store::Store& store, const std::string& account, Duration now) {
  auto settings = store::settings(store, account);
  if (!settings) return std::move(settings).error();
  return poll(store, account, settings->watched_folders, now);
}

}  // namespace watched
