#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editing/stability.h"
#include "model/result.h"
#include "model/watched_file.h"
#include "store/commit_watch.h"
#include "store/store.h"
#include "watched/folder.h"
#include "watched/known_records.h"
#include "watched/wall_clock.h"

namespace watched {

// The outcome of one scan.
struct Polled {
  // Records this scan stored as new or changed, in the order stored.
  std::vector<model::WatchedFile> files;
  // Whether the list of PDFs waiting to be filed changed.
  bool changed = false;
};

// The upload worker's scan of watched folders; one per worker, kept from
// pass to pass. Besides the settle state of the PDFs it keeps the account's
// records as the last pass left them, and takes them again only while no
// connection has committed to the store since; the folders are read afresh
// on each pass.
class FolderWatch {
 public:
  using Duration = editing::Stability::Duration;

  explicit FolderWatch(WallClock wall_clock = system_seconds) : wall_clock_(std::move(wall_clock)) {}

  // One scan of `folders` for `account`. `now` is the worker's monotonic
  // clock. Tidies the records it knows, settles filed PDFs, then stores the
  // PDFs that are new or changed and have settled.
  model::Result<Polled> poll(const store::Store& store, const std::string& account,
                             const std::vector<WatchedFolder>& folders, Duration now);

  // `poll` over the account's watched folders as its stored settings list
  // them (none stored: no folders). Settings that cannot be read skip the
  // scan and are returned, so that no record is taken for unwatched.
  model::Result<Polled> scan(const store::Store& store, const std::string& account, Duration now);

  editing::Stability stability;

 private:
  // `poll` over `records_`, read already.
  model::Result<Polled> poll_records(const store::Store& store, const std::string& account,
                                     const std::vector<WatchedFolder>& folders, Duration now);

  WallClock wall_clock_;
  store::CommitWatch commits_;
  std::string records_account_;
  std::optional<detail::KnownRecords> records_;
  // By the folder's position in the list; empty while `records_` is.
  std::vector<detail::ListedKeys> listed_keys_;
};

}  // namespace watched
