/*
 * Both passes start from a listing of the account's sessions made under the session lock, and look
 * at the copies only after that lock is released. Polling feeds each copy's size and time to the
 * stability tracker and hands settled copies on to be hashed and queued. Ending keeps its own idle
 * record per session, asks the open-files probe only about copies that have rested long enough,
 * and checks session and copy again under the lock before removing them. Both memories live in the
 * object, so one instance must serve successive passes with `now` from one monotonic clock.
 */
#include "editing/change_watch.h"

#include <unordered_set>

#include "editing/file_state.h"
#include "editing/saving.h"
#include "editing/session_lock.h"
#include "editing/sessions.h"
#include "editing/stored.h"

namespace editing {

using model::EditSession;
using model::EditState;

namespace {

// The lock ends with the return, so callers must expect any listed session to have moved on by the
// time they act on it.
model::Result<std::vector<EditSession>> list_trusted(const store::Store& store, const std::string& account) {
  auto lock = detail::lock_sessions();
  auto sessions = store.edits(account);
  if (!sessions) return std::move(sessions).error();
  return detail::only_trusted(store, std::move(*sessions));
}

bool idle_candidate(const EditSession& session) {
  return session.state == EditState::Editing && !session.pending_item && !session.closing;
}

// Removes the session if it holds no work and is still exactly as listed,
// its copy (found at `copy`) included, up to the moment it is set aside.
// The copy is hashed before the lock is taken.
bool end_if_unchanged(const store::Store& store, const EditSession& listed, const std::filesystem::path& copy) {
  // Looked at before the hashing, so a save made while `holds_work` reads the copy shows as a
  // difference at the second look.
  const auto seen = file_state(copy);
  if (holds_work(store, listed)) return false;
  auto lock = detail::lock_sessions();
  auto now = detail::read(store, listed.account, listed.id);
  if (!now || *now != listed || file_state(copy) != seen) return false;
  auto removed = detail::remove_as_seen(store, *now, lock, seen);
  return removed && *removed;
}

}  // namespace

ChangeWatch::ChangeWatch() : ChangeWatch([] { return std::chrono::system_clock::now(); }) {}

ChangeWatch::ChangeWatch(WallClock wall_clock) : wall_clock_(std::move(wall_clock)) {}

model::Result<std::vector<model::QueueItem>> ChangeWatch::poll(const store::Store& store, const std::string& account,
                                                               Duration now) {
  auto sessions = list_trusted(store, account);
  if (!sessions) return std::move(sessions).error();

  std::vector<model::QueueItem> queued;
  for (auto& session : *sessions) {
    if (session.state != EditState::Editing || session.pending_item) continue;
    const auto copy = copy_of(store, session);
    auto state = file_state(copy);
    if (!state) continue;
    if (!stability_.observe(copy.string(), state->size, state->modified, now)) continue;
    // An error here concerns one copy and is dropped, so the remaining sessions still get their
    // turn.
    auto item = queue_if_changed(store, account, std::move(session));
    if (item && *item) queued.push_back(std::move(**item));
  }
  return queued;
}

model::Result<std::vector<std::string>> ChangeWatch::finish_closed(const store::Store& store,
                                                                   const std::string& account, Duration now,
                                                                   open_files::OpenFiles& open_files) {
  auto sessions = list_trusted(store, account);
  if (!sessions) return std::move(sessions).error();

  std::unordered_set<std::string> listed;
  for (const auto& session : *sessions) listed.insert(session.id);
  // Records of sessions no longer listed are dropped, or the map would keep growing from pass to
  // pass.
  std::erase_if(quiet_, [&](const auto& entry) { return !listed.contains(entry.first); });

  std::vector<std::string> ended;
  for (const auto& session : *sessions) {
    const auto copy = copy_of(store, session);
    auto state = file_state(copy);
    if (!state || !idle_candidate(session)) {
      quiet_.erase(session.id);
      continue;
    }

    // An existing record is left alone and a new one starts its clock now: a copy first seen at
    // 100 s is probed at 190 s at the earliest and, if found open, not again before 220 s.
    auto [entry, first_sight] = quiet_.try_emplace(session.id, Quiet{state->size, state->modified, now, {}});
    Quiet& quiet = entry->second;
    if (!first_sight && (quiet.size != state->size || quiet.modified != state->modified)) {
      quiet = Quiet{state->size, state->modified, now, {}};
      continue;
    }
    if (now < quiet.since || now - quiet.since < quiet_for) continue;
    if (quiet.probed && (now < *quiet.probed || now - *quiet.probed < probe_every)) continue;
    // Noted before the answer is known, so a copy that is open or cannot be told also waits out
    // the interval.
    quiet.probed = now;

    switch (open_files.presence(copy)) {
      // `continue` here goes to the next session, while `break` leads on to the removal below.
      case open_files::Presence::Open: continue;
      case open_files::Presence::Closed: break;
      case open_files::Presence::Unsure:
        if (!old_enough(copy)) continue;
        break;
    }
    // A failed removal keeps the entry, so the copy is probed again in 30 seconds.
    if (end_if_unchanged(store, session, copy)) {
      quiet_.erase(session.id);
      ended.push_back(session.id);
    }
  }
  return ended;
}

bool ChangeWatch::old_enough(const std::filesystem::path& copy) const {
  auto state = file_state(copy);
  if (!state) return false;
  auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(wall_clock_().time_since_epoch()).count();
  // This must come before the subtraction, which is unsigned and would turn a future time into an
  // enormous age.
  if (wall < 0 || static_cast<std::uint64_t>(wall) < state->modified) return false;  // modified in the future
  auto age = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::nanoseconds(static_cast<std::uint64_t>(wall) - state->modified));
  return age >= idle_close_age;
}

}  // namespace editing
