#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/error.h"
#include "model/queue_item.h"

namespace worker {

// A desktop notification to show.
struct Notice {
  std::string title;
  std::string body;

  bool operator==(const Notice&) const = default;
};

// What the failure of an item's processing does to the editing session that
// waits for it (new versions only).
enum class EditMove { None, Conflict, Failed };

// The fate of an item whose processing failed: the item to save, and what to
// tell the user and the editing session.
struct Verdict {
  model::QueueItem item;
  std::optional<Notice> notice;
  EditMove edit = EditMove::None;
};

// Longest wait between the tries of a cancellation that keeps failing.
inline constexpr std::uint64_t longest_cancel_wait = 3'600;
// Longest wait for an unreachable keychain between two tries of the queue.
inline constexpr std::uint64_t longest_keychain_wait = 300;

// 2^attempts seconds, no longer than `longest`.
std::uint64_t back_off(std::uint32_t attempts, std::uint64_t longest);

// Told once while the keychain stays unreachable.
Notice keychain_unreachable_notice();

// Whether a wait until `retry_at` still runs at `now` (wall-clock seconds).
// No wait is ever set longer than `longest_cancel_wait`: a `retry_at`
// further ahead was set before the clock was turned back, and would hold
// the queue for as long again as the clock went back; that wait is over.
bool waiting(std::uint64_t retry_at, std::uint64_t now);

// The failure policy: `item` as the processing left it, `error` what ended
// it, `listed` the item as it was before the processing began (the earlier
// error and state decide which failures were already told), `now` whole
// Unix seconds. A pure function; the caller saves, notifies and moves the
// editing session.
//
// - 410 while uploading with an upload session: the upload expired; it
//   starts over, untold. Without a session (the start call refused) it is
//   a refusal like any other 4xx.
// - Two-factor set-up required: the item waits 60 seconds; told only when
//   it did not already hold that error.
// - Anything else counts an attempt. Refusals (sign-in, the program's own
//   messages, 4xx) and the sixth attempt are final, the rest retried after
//   2^attempts seconds. A final failure of an upload is told each time; a
//   final failure of a cancellation waits out the same back-off (it is
//   taken up again once due) and is told only when the item was not failed
//   already.
Verdict judge(const model::QueueItem& listed, model::QueueItem item, const model::Error& error, std::uint64_t now);

}  // namespace worker
