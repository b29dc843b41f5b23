/*
 * Runs one pass over the signed-in account's work: the editing copies, the watched folders, then
 * the queue. Each due item goes through `process`; a failure goes to `judge`, and the verdict is
 * carried out here on the store, the editing session and the user. The queue's state lives in the
 * store, while the keychain wait and the two watches are kept in the worker and start afresh with
 * the program.
 */
#include "app/worker/pass.h"

#include <chrono>
#include <limits>

#include "app/network/credential.h"
#include "app/worker/policy.h"
#include "app/worker/process.h"
#include "editing/saving.h"

namespace worker {
namespace {

// The closure owns its copy of the callable, so the watch does not depend on the lifetime of the
// one passed in.
editing::ChangeWatch::WallClock time_point_clock(std::function<std::uint64_t()> seconds) {
  return [seconds = std::move(seconds)] {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds()));
  };
}

bool final_state(model::QueueState state) {
  return state == model::QueueState::Completed || state == model::QueueState::Cancelled;
}

}  // namespace

// Members are initialised in the order of their declaration: the two watches copy the clock out of
// `context_`, since the parameter has been moved from by then. `context_` must therefore stay
// declared before them.
Worker::Worker(Context context, store::Store store, open_files::OpenFiles& probe, Elapsed elapsed)
    : context_(std::move(context)),
      store_(std::move(store)),
      probe_(probe),
      elapsed_(std::move(elapsed)),
      changes_(time_point_clock(context_.wall_clock)),
      folders_(context_.wall_clock) {}

void Worker::pass() {
  auto signed_in = context_.account();
  if (!signed_in) return;
  const model::Account account = std::move(*signed_in);
  const std::string id = account.id();

  // An error from either watch step is dropped and the pass goes on, so a failing watch does not
  // hold up the uploads.
  if (auto queued = changes_.poll(store_, id, elapsed_()); queued && !queued->empty()) context_.changed();
  if (auto ended = changes_.finish_closed(store_, id, elapsed_(), probe_); ended && !ended->empty()) {
    context_.changed();
  }
  watch_folders(context_, store_, account, folders_, elapsed_());

  // Finished items stay in the queue for good and are never taken up again,
  // whatever their cancel flag says: they are neither read nor asked about.
  auto items = store_.unfinished(id);
  if (!items) return;
  for (const model::QueueItem& item : *items) {
    // The list was read once, but an earlier item's upload may have taken minutes: the time is
    // read anew for each item.
    const std::uint64_t now = context_.wall_clock();
    // Asked inside the loop because `handle` may have just set the wait. A first miss at 1000 sets
    // 1002, so an item reached at 1001 ends the pass.
    if (waiting(keychain_retry_at_, now)) return;
    if (waiting(item.retry_at, now) || final_state(item.state)) continue;
    if (item.state == model::QueueState::Failed) {
      // A flag that cannot be read counts as not set, and the failed item stays as it is until a
      // later pass.
      auto requested = store_.cancellation_requested(id, item.id);
      if (!requested || !*requested) continue;
    }
    auto current = context_.account();
    if (!current || current->id() != id) return;
    handle(account, item, now);
  }
}

void Worker::handle(const model::Account& account, const model::QueueItem& listed, std::uint64_t now) {
  // `process` changes this copy in place; `listed` keeps the earlier state and error, which
  // `judge` needs to tell what the user already heard.
  model::QueueItem item = listed;
  auto processed = process(context_, store_, account, item);
  if (!processed && network::credential_store_unreachable(processed.error())) {
    wait_for_keychain(std::move(item), processed.error(), now);
    return;
  }
  // Any other outcome, even a failure, ends the run of misses: the next unreachable keychain is
  // told again and waits 2 seconds first.
  keychain_misses_ = 0;
  if (processed) {
    context_.changed();
    return;
  }
  Verdict verdict = judge(listed, std::move(item), processed.error(), now);
  const std::string id = account.id();
  if (verdict.edit == EditMove::Conflict) {
    (void)editing::settle(store_, id, verdict.item, model::EditState::Conflict);
  } else if (verdict.edit == EditMove::Failed) {
    (void)editing::failed(store_, id, verdict.item);
  }
  if (verdict.notice) context_.notify(verdict.notice->title, verdict.notice->body);
  (void)store_.save(verdict.item);
  context_.changed();
}

void Worker::wait_for_keychain(model::QueueItem item, const model::Error& error, std::uint64_t now) {
  // The keyring may start after the program does (an autostart at login):
  // waiting costs no attempt, and the user hears of it once.
  if (keychain_misses_ < std::numeric_limits<std::uint32_t>::max()) ++keychain_misses_;
  // The waits run 2, 4, 8 and so on to 256 seconds at the eighth miss; the ninth would be 512 and
  // is cut to 300. The item's own `retry_at` is not touched.
  keychain_retry_at_ = now + back_off(keychain_misses_, longest_keychain_wait);
  if (keychain_misses_ == 1) {
    const Notice notice = keychain_unreachable_notice();
    context_.notify(notice.title, notice.body);
  }
  // `process` saves the item as uploading before its first request; nothing is under way during
  // the wait. Other states, such as a cancellation, are kept.
  if (item.state == model::QueueState::Uploading) item.state = model::QueueState::Queued;
  item.error = error.text();
  (void)store_.save(item);
  context_.changed();
}

void watch_folders(const Context& context, const store::Store& store, const model::Account& account,
                   watched::FolderWatch& folders, Worker::Duration now) {
  // A failing read of the account's settings skips the scan: scanning no
  // folders would drop the records of every watched one.
  auto polled = folders.scan(store, account.id(), now);
  if (!polled || !polled->changed) return;
  // A change may bring no new file; then nobody is notified, but the page still hears of it below.
  const std::size_t found = polled->files.size();
  if (found == 1) {
    context.notify(polled->files.front().file_name + " is ready to file", "Open Corvanta to choose its Client.");
  } else if (found > 1) {
    context.notify(std::to_string(found) + " files are ready to file", "Open Corvanta to choose their Clients.");
  }
  context.changed();
}

}  // namespace worker
