#pragma once

#include <functional>

#include "app/worker/context.h"
#include "editing/change_watch.h"
#include "editing/stability.h"
#include "model/account.h"
#include "model/queue_item.h"
#include "open_files/open_files.h"
#include "store/store.h"
#include "watched/folder_watch.h"

namespace worker {

// The upload worker between passes: the watches of editing copies and
// watched folders, which remember from pass to pass, and the clock they
// measure on. `pass` is the whole of one pass; `worker::run` repeats it.
class Worker {
 public:
  using Duration = editing::Stability::Duration;
  // Monotonic time since the worker started.
  using Elapsed = std::function<Duration()>;

  // `probe` must outlive the worker.
  Worker(Context context, store::Store store, open_files::OpenFiles& probe, Elapsed elapsed);

  // One pass for the signed-in account (none: nothing at all): the change
  // watch, the idle finish and the folder scan, then each due item of the
  // queue, oldest first, one at a time. Items whose `retry_at` lies ahead
  // wait; completed and cancelled items, and failed ones without a cancel
  // request, are left alone. The pass ends before the next due item once
  // another account (or nobody) is signed in. The first such pass also has
  // the spool swept of the copies of finished items, in the background.
  void pass();

 private:
  // Processes one due item and settles its fate.
  void handle(const model::Account& account, const model::QueueItem& listed, std::uint64_t now);
  // The keychain could not be reached for `item`: it waits, uncounted, with
  // the whole queue, which needs the same token.
  void wait_for_keychain(model::QueueItem item, const model::Error& error, std::uint64_t now);

  Context context_;
  store::Store store_;
  open_files::OpenFiles& probe_;
  Elapsed elapsed_;
  editing::ChangeWatch changes_;
  watched::FolderWatch folders_;
  // Tries of the queue that met an unreachable keychain in a row, and when
  // the next may come.
  std::uint32_t keychain_misses_ = 0;
  std::uint64_t keychain_retry_at_ = 0;
  // Whether the copies of finished items were swept, once the first time
  // someone is signed in.
  bool swept_ = false;
};

// Scans the account's watched folders, tells the user of new PDFs to file
// and the page of any change to that list. Every failure is left unseen.
void watch_folders(const Context& context, const store::Store& store, const model::Account& account,
                   watched::FolderWatch& folders, Worker::Duration now);

}  // namespace worker
