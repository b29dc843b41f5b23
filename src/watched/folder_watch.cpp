#include "watched/folder_watch.h"

#include <unordered_map>
#include <utility>

#include "model/paths.h"
#include "model/uuid.h"
#include "store/settings.h"
#include "watched/attributes.h"
#include "watched/containment.h"
#include "watched/filed.h"
#include "watched/filing.h"
#include "watched/listing.h"
#include "watched/pdf_name.h"
#include "watched/records_lock.h"
#include "model/json_writer.h"

namespace watched {

using model::WatchedFile;
using model::WatchedState;

namespace {

constexpr std::uint64_t nanos_per_second = 1'000'000'000;

bool accepted(const WatchedFolder& folder, const std::string& name, std::uint64_t modified) {
  if (modified / nanos_per_second >= folder.since) return true;
  return folder.existing.has_value() && !folder.existing->contains(name);
}

// The account's records during one pass, found by path.
class Known {
 public:
  explicit Known(std::vector<WatchedFile> records) : records_(std::move(records)) {
    for (std::size_t i = 0; i < records_.size(); ++i) index_[model::path_key(records_[i].path)] = i;
  }

  std::vector<WatchedFile>& records() { return records_; }
  bool holds(const WatchedFile& record) const { return index_.contains(model::path_key(record.path)); }
  void forget(const WatchedFile& record) { index_.erase(model::path_key(record.path)); }

  WatchedFile* find(const std::filesystem::path& path) {
    const auto found = index_.find(model::path_key(path));
    return found == index_.end() ? nullptr : &records_[found->second];
  }

  void add(WatchedFile record) {
    index_[model::path_key(record.path)] = records_.size();
    records_.push_back(std::move(record));
  }

 private:
  std::vector<WatchedFile> records_;
  std::unordered_map<std::string, std::size_t> index_;
};

// One scan: the records known at its start and what it found so far.
class Pass {
 public:
  Pass(const store::Store& store, const std::string& account, std::vector<WatchedFile> records,
       editing::Stability& stability, const WallClock& wall_clock)
      : store_(store), account_(account), known_(std::move(records)), stability_(stability), wall_clock_(wall_clock) {}

  // Settles the records whose upload ended and drops those whose PDF is gone
  // or whose folder is no longer watched. Only a failed delete is returned.
  model::Status review(const std::vector<WatchedFolder>& folders) {
    folders_ = &folders;
    for (WatchedFile& record : known_.records()) {
      auto lock = detail::lock_records();
      // Filing or dismissing may have moved the record on since the listing.
      if (!still_as_known(record)) continue;
      switch (record.state) {
        case WatchedState::Filing:
          follow_upload(record);
          break;
        case WatchedState::Filed:
          // Its folder is no longer watched: the PDF stays where it is.
          if (!in_watched_folder(record, folders)) {
            if (auto deleted = store_.delete_watched(record.account, record.id); !deleted) return deleted;
            known_.forget(record);
            break;
          }
          settle(record);
          break;
        case WatchedState::ToFile:
        case WatchedState::Dismissed: {
          const bool missing = !attributes(record.path, Links::Follow);
          if (!missing && in_watched_folder(record, folders)) break;
          if (auto deleted = store_.delete_watched(record.account, record.id); !deleted) return deleted;
          known_.forget(record);
          if (record.state == WatchedState::ToFile) polled_.changed = true;
          break;
        }
      }
    }
    for (const WatchedFile& record : known_.records()) {
      if (known_.holds(record) && !attributes(record.path, Links::Follow)) known_.forget(record);
    }
    return {};
  }

  // Stores the PDFs of `folder` that are new or changed and have settled.
  model::Status scan(const WatchedFolder& folder, FolderWatch::Duration now) {
    auto names = entry_names(folder.path);
    if (!names) return {};  // the folder is back on a later pass, or unwatched
    for (const std::string& entry_name : *names) {
      const std::filesystem::path path = folder.path / entry_name;
      const auto name = pdf_name(path);
      // A record's path must be valid UTF-8 to be stored at all.
      if (!name || !model::is_utf8(path.native())) continue;
      const auto current = attributes(path, Links::Keep);
      if (!current || !current->regular) continue;
      if (!accepted(folder, *name, current->modified)) continue;
      seen_.push_back(path.native());

      WatchedFile* const found = known_.find(path);
      if (found) {
        if (found->state == WatchedState::Filing || found->state == WatchedState::Filed) continue;
        if (found->file_size == current->size && found->modified == current->modified) continue;
      }
      if (!stability_.observe(path.native(), current->size, current->modified, now)) continue;

      auto lock = detail::lock_records();
      // A PDF filed or dismissed meanwhile keeps what filing or dismissing wrote.
      if (found && (!still_as_known(*found) || found->state == WatchedState::Filing ||
                    found->state == WatchedState::Filed)) {
        continue;
      }
      WatchedFile record;
      if (found) {
        record = *found;
      } else {
        record.id = model::new_uuid();
        record.account = account_;
        record.path = path;
        record.file_name = *name;
      }
      record.file_size = current->size;
      record.modified = current->modified;
      record.detected_at = wall_clock_();
      record.state = WatchedState::ToFile;
      if (auto stored = store_.put_watched(record.account, record.id, record.path, record); !stored) return stored;
      if (found) {
        *found = record;
      } else {
        known_.add(record);
      }
      polled_.files.push_back(std::move(record));
    }
    return {};
  }

  Polled finish() && {
    stability_.retain(seen_);
    if (!polled_.files.empty()) polled_.changed = true;
    return std::move(polled_);
  }

 private:
  // Whether the stored record is still the one this pass read; when it is
  // not, `record` becomes the stored one (if any) and the caller leaves it
  // alone. The caller holds the records lock.
  bool still_as_known(WatchedFile& record) {
    auto stored = store_.watched_file(record.account, record.id);
    if (stored && *stored == record) return true;
    if (stored) record = std::move(*stored);
    return false;
  }

  // Marking the record filed (or releasing it) may have failed when its
  // upload ended; the queue item still tells how it ended.
  void follow_upload(WatchedFile& record) {
    if (!record.queue_item) return;
    const auto item = store_.item(record.account, *record.queue_item);
    if (!item) return;
    if (item->state == model::QueueState::Cancelled) {
      if (!release(store_, record)) return;
      record.state = WatchedState::ToFile;
      record.queue_item.reset();
      polled_.changed = true;
    } else if (item->state == model::QueueState::Completed) {
      auto filed = mark_filed(store_, record);
      if (!filed) return;
      record = std::move(*filed);
      settle(record);
    }
  }

  // A failure leaves the record filed for the next pass.
  void settle(const WatchedFile& record) {
    const auto settled = settle_filed(store_, record, *folders_, wall_clock_);
    // A PDF put back to waiting shows in the list again.
    if (settled && *settled == Settled::Reoffered) polled_.changed = true;
  }

  const store::Store& store_;
  const std::string& account_;
  Known known_;
  editing::Stability& stability_;
  const WallClock& wall_clock_;
  std::vector<std::string> seen_;
  const std::vector<WatchedFolder>* folders_ = nullptr;
  Polled polled_;
};

}  // namespace

model::Result<Polled> FolderWatch::poll(const store::Store& store, const std::string& account,
                                        const std::vector<WatchedFolder>& folders, Duration now) {
  auto listed = store.watched_files(account);
  if (!listed) return std::move(listed).error();
  Pass pass(store, account, std::move(*listed), stability, wall_clock_);
  if (auto reviewed = pass.review(folders); !reviewed) return std::move(reviewed).error();
  for (const WatchedFolder& folder : folders) {
    if (auto scanned = pass.scan(folder, now); !scanned) return std::move(scanned).error();
  }
  return std::move(pass).finish();
}

model::Result<Polled> FolderWatch::scan(const store::Store& store, const std::string& account, Duration now) {
  auto settings = store::settings(store, account);
  if (!settings) return std::move(settings).error();
  return poll(store, account, settings->watched_folders, now);
}

}  // namespace watched
