#include "watched/folder_watch.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/paths.h"
#include "model/utf8.h"
#include "model/uuid.h"
#include "store/settings.h"
#include "watched/attributes.h"
#include "watched/containment.h"
#include "watched/filed.h"
#include "watched/filing.h"
#include "watched/known_records.h"
#include "watched/listing.h"
#include "watched/pdf_name.h"
#include "watched/records_lock.h"

namespace watched {

using model::WatchedFile;
using model::WatchedState;

namespace {

constexpr std::uint64_t nanos_per_second = 1'000'000'000;

bool accepted(const WatchedFolder& folder, const std::string& name, std::uint64_t modified) {
  if (modified / nanos_per_second >= folder.since) return true;
  return folder.existing.has_value() && !folder.existing->contains(name);
}

bool waiting(WatchedState state) { return state == WatchedState::ToFile || state == WatchedState::Dismissed; }

// One watched folder as a pass lists it: its PDFs with their attributes.
struct Listing {
  const WatchedFolder* folder = nullptr;
  std::vector<Entry> entries;
  const detail::ListedKeys* keys = nullptr;  // of each entry, by its position
  std::optional<bool> resolves;              // asked when first needed
};

// One scan: the records known at its start and what it found so far.
class Pass {
 public:
  Pass(const store::Store& store, const std::string& account, detail::KnownRecords& known,
       std::vector<detail::ListedKeys>& listed_keys, editing::Stability& stability, const WallClock& wall_clock)
      : store_(store),
        account_(account),
        known_(known),
        listed_keys_(listed_keys),
        stability_(stability),
        wall_clock_(wall_clock) {
    for (std::size_t i = 0; i < known_.size(); ++i) {
      (waiting(known_.record(i).state) ? waiting_ : uploads_).push_back(i);
    }
  }

  // Settles the records whose upload ended and drops the filed ones whose
  // folder is no longer watched. Only a failed delete is returned.
  model::Status review_uploads(const std::vector<WatchedFolder>& folders) {
    folders_ = &folders;
    for (std::size_t i : uploads_) {
      WatchedFile record = known_.record(i);
      auto lock = detail::lock_records();
      // Filing or dismissing may have moved the record on since the listing.
      if (!still_as_known(i, record)) continue;
      if (record.state == WatchedState::Filing) {
        follow_upload(i, std::move(record));
      } else if (!in_watched_folder(record, folders)) {
        // Its folder is no longer watched: the PDF stays where it is.
        if (auto deleted = store_.delete_watched(record.account, record.id); !deleted) return deleted;
        known_.forget(i);
      } else {
        settle(record);
      }
    }
    return {};
  }

  // Lists each watched folder once, after the review has moved what it
  // moves; a folder that cannot be listed is left out of this pass.
  void list(const std::vector<WatchedFolder>& folders) {
    listings_.reserve(folders.size());  // the index below points into them
    listed_.assign(known_.size(), Listed{});
    listed_keys_.resize(folders.size());
    for (std::size_t f = 0; f < folders.size(); ++f) {
      const WatchedFolder& folder = folders[f];
      Listing& listing = listings_.emplace_back();
      listing.folder = &folder;
      // A record's path must be valid UTF-8 to be stored at all.
      if (!model::is_utf8(folder.path.native())) continue;
      auto found = entries(folder.path, is_pdf_name);
      if (!found) continue;  // the folder is back on a later pass, or unwatched
      listing.entries = std::move(*found);
      detail::ListedKeys& keys = listed_keys_[f];
      if (!same_names(keys, folder.path, listing.entries)) keys = listed_keys(folder.path, listing.entries);
      listing.keys = &keys;
      for (std::size_t e = 0; e < listing.entries.size(); ++e) {
        const std::size_t place = keys.places[e];
        if (place != detail::KnownRecords::none) listed_[place] = {&listing, e};
      }
    }
  }

  // Drops the waiting and dismissed records whose PDF is gone or whose folder
  // is no longer watched. Only a failed delete is returned.
  model::Status review_waiting(const std::vector<WatchedFolder>& folders) {
    for (std::size_t i : waiting_) {
      // What nearly every record is: no read of it or of its PDF needed.
      if (in_place(i)) continue;
      WatchedFile record = known_.record(i);
      auto lock = detail::lock_records();
      if (!still_as_known(i, record)) continue;
      const bool missing = !attributes(record.path, Links::Follow);
      if (!missing && in_watched_folder(record, folders)) continue;
      if (auto deleted = store_.delete_watched(record.account, record.id); !deleted) return deleted;
      known_.forget(i);
      if (record.state == WatchedState::ToFile) polled_.changed = true;
    }
    return {};
  }

  // Forgets the records whose PDF cannot be found now.
  void forget_missing() {
    for (std::size_t i = 0; i < known_.size(); ++i) {
      if (!known_.holds(i)) continue;
      // A regular file listed at its path can be found.
      const Entry* entry = listed_entry(i);
      if (entry != nullptr && entry->attributes && entry->attributes->regular) continue;
      if (!attributes(known_.record(i).path, Links::Follow)) known_.forget(i);
    }
  }

  // Stores the PDFs of each folder, in the folders' order, that are new or
  // changed and have settled.
  model::Status scan(FolderWatch::Duration now) {
    for (const Listing& listing : listings_) {
      const WatchedFolder& folder = *listing.folder;
      for (std::size_t e = 0; e < listing.entries.size(); ++e) {
        const Entry& entry = listing.entries[e];
        const std::string& key = listing.keys->keys[e];
        if (!entry.attributes || !entry.attributes->regular) continue;
        const Attributes& current = *entry.attributes;
        if (!accepted(folder, entry.name, current.modified)) continue;
        seen_.push_back(key);

        // The place found when listing serves unless the pass forgot it;
        // a record stored since may have taken its key.
        const std::size_t place = listing.keys->places[e];
        const std::size_t found =
            place != detail::KnownRecords::none && known_.holds_place(place) ? place : known_.find(key);
        if (found != detail::KnownRecords::none) {
          const WatchedFile& known = known_.record(found);
          if (known.state == WatchedState::Filing || known.state == WatchedState::Filed) continue;
          if (known.file_size == current.size && known.modified == current.modified) continue;
        }
        if (!stability_.observe(key, current.size, current.modified, now)) continue;

        auto lock = detail::lock_records();
        WatchedFile record;
        if (found != detail::KnownRecords::none) {
          record = known_.record(found);
          // A PDF filed or dismissed meanwhile keeps what filing or dismissing wrote.
          if (!still_as_known(found, record) || record.state == WatchedState::Filing ||
              record.state == WatchedState::Filed) {
            continue;
          }
        } else {
          record.id = model::new_uuid();
          record.account = account_;
          record.path = folder.path / entry.name;
          record.file_name = entry.name;
        }
        record.file_size = current.size;
        record.modified = current.modified;
        record.detected_at = wall_clock_();
        record.state = WatchedState::ToFile;
        if (auto stored = store_.put_watched(record.account, record.id, record.path, record); !stored) return stored;
        if (found != detail::KnownRecords::none) {
          known_.change(found, record);
        } else {
          known_.add(record, key);
        }
        polled_.files.push_back(std::move(record));
      }
    }
    return {};
  }

  Polled finish() && {
    stability_.retain(seen_);
    if (!polled_.files.empty()) polled_.changed = true;
    return std::move(polled_);
  }

 private:
  static bool same_names(const detail::ListedKeys& keys, const std::filesystem::path& folder,
                         const std::vector<Entry>& entries) {
    if (keys.folder.native() != folder.native() || keys.names.size() != entries.size()) return false;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (keys.names[e] != entries[e].name) return false;
    }
    return true;
  }

  detail::ListedKeys listed_keys(const std::filesystem::path& folder, const std::vector<Entry>& entries) const {
    detail::ListedKeys keys{folder, {}, {}, {}};
    const std::string folder_key = model::path_key(folder);
    keys.names.reserve(entries.size());
    keys.keys.reserve(entries.size());
    keys.places.reserve(entries.size());
    for (const Entry& entry : entries) {
      keys.names.push_back(entry.name);
      keys.places.push_back(known_.place_of(keys.keys.emplace_back(folder_key + entry.name + '/')));
    }
    return keys;
  }

  struct Listed {
    Listing* listing = nullptr;
    std::size_t entry = 0;
  };

  const Entry* listed_entry(std::size_t i) const {
    const Listed& found = listed_[known_.place(i)];
    return found.listing == nullptr ? nullptr : &found.listing->entries[found.entry];
  }

  // Whether this pass's listing found record i's PDF where the record says:
  // a regular file (so no link) at a path of the same components, under
  // the record's own name, in a folder that resolves. It then exists, and
  // it lies in a watched folder as `in_watched_folder` judges: what reading
  // its attributes and resolving its path would tell.
  bool in_place(std::size_t i) {
    const Listed& found = listed_[known_.place(i)];
    if (found.listing == nullptr) return false;
    Listing& listing = *found.listing;
    const Entry& entry = listing.entries[found.entry];
    if (!entry.attributes || !entry.attributes->regular) return false;
    // Its name is its own: the path's last component, as `filename` gives it.
    const WatchedFile& record = known_.record(i);
    const std::string& path = record.path.native();
    if (std::string_view(path).substr(path.rfind('/') + 1) != record.file_name) return false;
    if (!listing.resolves) listing.resolves = model::resolves(listing.folder->path);
    return *listing.resolves;
  }

  // Whether the stored record is still `record`, record i as this pass read
  // it; when it is not, record i becomes the stored one (if any) and the
  // caller leaves it alone. The caller holds the records lock.
  bool still_as_known(std::size_t i, const WatchedFile& record) {
    auto stored = store_.watched_file(record.account, record.id);
    if (stored && *stored == record) return true;
    if (stored) known_.change(i, std::move(*stored));
    return false;
  }

  // Marking the record filed (or releasing it) may have failed when its
  // upload ended; the queue item still tells how it ended.
  void follow_upload(std::size_t i, WatchedFile record) {
    if (!record.queue_item) return;
    const auto item = store_.item(record.account, *record.queue_item);
    if (!item) return;
    if (item->state == model::QueueState::Cancelled) {
      if (!release(store_, record)) return;
      record.state = WatchedState::ToFile;
      record.queue_item.reset();
      known_.change(i, std::move(record));
      polled_.changed = true;
    } else if (item->state == model::QueueState::Completed) {
      auto filed = mark_filed(store_, record);
      if (!filed) return;
      known_.change(i, *filed);
      settle(*filed);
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
  detail::KnownRecords& known_;
  // Kept from pass to pass with the records; the views of `seen_` point
  // into them.
  std::vector<detail::ListedKeys>& listed_keys_;
  std::vector<std::size_t> uploads_;  // filing and filed when listed
  std::vector<std::size_t> waiting_;  // to file and dismissed when listed
  std::vector<Listing> listings_;
  // The listed entry of each place among the records, by the key of its path.
  std::vector<Listed> listed_;
  editing::Stability& stability_;
  const WallClock& wall_clock_;
  std::vector<std::string_view> seen_;
  const std::vector<WatchedFolder>* folders_ = nullptr;
  Polled polled_;
};

}  // namespace

model::Result<Polled> FolderWatch::poll(const store::Store& store, const std::string& account,
                                        const std::vector<WatchedFolder>& folders, Duration now) {
  // Asked before the listing, so that a commit made while it is read shows
  // on the next pass.
  const bool quiet = commits_.quiet_since_last(store);
  if (!quiet || !records_ || records_account_ != account) {
    records_.reset();
    listed_keys_.clear();
    auto listed = store.watched_files(account);
    if (!listed) return std::move(listed).error();
    records_.emplace(std::move(*listed));
    records_account_ = account;
  }
  auto polled = poll_records(store, account, folders, now);
  // Records this pass changed, or a pass cut short, are read afresh.
  if (polled && records_->as_read()) {
    records_->recall();
  } else {
    records_.reset();
    listed_keys_.clear();
  }
  return polled;
}

model::Result<Polled> FolderWatch::poll_records(const store::Store& store, const std::string& account,
                                                const std::vector<WatchedFolder>& folders, Duration now) {
  Pass pass(store, account, *records_, listed_keys_, stability, wall_clock_);
  // The review may take records in any order: those of uploads first, as
  // they move PDFs; then each folder is listed once, and that listing serves
  // the review of the waiting records and the scan both.
  if (auto reviewed = pass.review_uploads(folders); !reviewed) return std::move(reviewed).error();
  pass.list(folders);
  if (auto reviewed = pass.review_waiting(folders); !reviewed) return std::move(reviewed).error();
  pass.forget_missing();
  if (auto scanned = pass.scan(now); !scanned) return std::move(scanned).error();
  return std::move(pass).finish();
}

model::Result<Polled> FolderWatch::scan(const store::Store& store, const std::string& account, Duration now) {
  auto settings = store::settings(store, account);
  if (!settings) return std::move(settings).error();
  return poll(store, account, settings->watched_folders, now);
}

}  // namespace watched
