/*
 * Drives a ChangeWatch over real files and a real store, with time supplied by the tests: each
 * call takes its own `now`, and a separate wall clock gives the age of a copy. A test opens a copy
 * through the fixture, rewrites it or its stored row, then calls poll or finish_closed at chosen
 * times. The watch remembers between calls what it saw, so the first call starts a waiting period
 * and a later one shows whether it has run out.
 */
#include "editing/change_watch.h"

#include "editing/saving.h"
#include "editing/sessions.h"
#include "fixture.h"

using namespace std::chrono_literals;

namespace {

using editing::ChangeWatch;
using model::EditSession;
using model::EditState;
using editing_test::EditingTest;
using editing_test::FakeOpenFiles;
using open_files::Presence;

constexpr std::int64_t saved_at = 1'700'000'000;  // the copy's modification time

class ChangeWatchTest : public EditingTest {
 protected:
  // The lambda reads wall_ on each call, so wall_ is declared before watch_ and exists before the
  // watch does.
  ChangeWatchTest() : watch_([this] { return std::chrono::system_clock::time_point(wall_); }) {}

  // Throws on an error, so that a failed pass can't be mistaken for one that found nothing to
  // queue.
  std::vector<model::QueueItem> poll(ChangeWatch::Duration now) {
    auto items = watch_.poll(store_, account_, now);
    if (!items) throw std::runtime_error(items.error().debug());
    return std::move(items).value();
  }

  std::vector<std::string> finish_closed(ChangeWatch::Duration now) {
    auto ended = watch_.finish_closed(store_, account_, now, probe_);
    if (!ended) throw std::runtime_error(ended.error().debug());
    return std::move(ended).value();
  }

  // Pins the modification time, which makes a later `saved_at + 5` a definite change and the copy
  // exactly 60 s old by wall_.
  EditSession settled_copy() {
    auto session = open_copy();
    set_modified(session.local_path, saved_at);
    return session;
  }

  std::chrono::system_clock::duration wall_ = std::chrono::seconds(saved_at + 60);
  FakeOpenFiles probe_;
  ChangeWatch watch_;
};

TEST_F(ChangeWatchTest, QueuesASavedCopyOnceItHasSettledForThreeSeconds) {
  auto session = settled_copy();
  EXPECT_TRUE(poll(0s).empty());  // unchanged: looked at, nothing queued
  write(session.local_path, "v2");
  set_modified(session.local_path, saved_at + 5);
  // The change is first seen here, so the three seconds count from 1s: 3999ms is 2.999 s later and
  // still too early, 4s is exactly enough.
  EXPECT_TRUE(poll(1s).empty());
  EXPECT_TRUE(poll(3999ms).empty());
  auto items = poll(4s);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(stored(session)->pending_item, items.front().id);
  EXPECT_TRUE(poll(10s).empty());  // saving now: not watched
  EXPECT_EQ(queued(), 1u);
}

TEST_F(ChangeWatchTest, NeverQueuesACopyThatKeepsChangingOrIsEmpty) {
  auto session = settled_copy();
  for (int pass = 0; pass < 10; ++pass) {
    write(session.local_path, "v" + std::to_string(pass));
    set_modified(session.local_path, saved_at + pass);
    // Passes are 2 s apart and each finds a new modification time, so no version of the copy ever
    // reaches three seconds unchanged, though 18 s go by in all.
    EXPECT_TRUE(poll(std::chrono::seconds(2 * pass)).empty());
  }
  write(session.local_path, "");
  set_modified(session.local_path, saved_at + 100);
  // The empty copy then stays untouched from 30s to 60s, far beyond the settling time, so only its
  // emptiness keeps it out of the queue.
  EXPECT_TRUE(poll(30s).empty());
  EXPECT_TRUE(poll(60s).empty());
  EXPECT_EQ(queued(), 0u);
}

TEST_F(ChangeWatchTest, QueuesTheSameChangeAgainAfterACancel) {
  auto session = settled_copy();
  write(session.local_path, "v2");
  poll(0s);
  auto first = poll(3s);
  ASSERT_EQ(first.size(), 1u);
  // Puts the session back to editing without touching the file, which still differs from the
  // download. One poll at 5s is then enough, with a new item id but the same checksum.
  ASSERT_TRUE(*editing::settle(store_, account_, first.front(), EditState::Editing));

  auto again = poll(5s);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again.front().id, first.front().id);
  EXPECT_EQ(again.front().checksum, first.front().checksum);
}

TEST_F(ChangeWatchTest, ProbesAnIdleCopyAfterNinetySecondsAndEndsItWhenClosed) {
  auto session = settled_copy();
  // The first call only starts the idle period; the ninety seconds are measured from it.
  EXPECT_TRUE(finish_closed(0s).empty());
  EXPECT_TRUE(finish_closed(89'900ms).empty());
  EXPECT_EQ(probe_.calls, 0);

  auto ended = finish_closed(90s);
  EXPECT_EQ(probe_.calls, 1);
  EXPECT_EQ(ended, std::vector<std::string>{session.id});
  EXPECT_FALSE(stored(session));
  EXPECT_FALSE(std::filesystem::exists(session.local_path.parent_path()));
}

TEST_F(ChangeWatchTest, AnOpenCopyIsProbedAgainNoSoonerThanThirtySecondsLater) {
  auto session = settled_copy();
  probe_.answer = Presence::Open;
  finish_closed(0s);
  EXPECT_TRUE(finish_closed(90s).empty());
  EXPECT_EQ(probe_.calls, 1);
  // The answer changes at once, but the watch can't learn of it before its next probe, due at 90 +
  // 30 = 120 s.
  probe_.answer = Presence::Closed;  // the program closed it meanwhile
  EXPECT_TRUE(finish_closed(119'999ms).empty());
  EXPECT_EQ(probe_.calls, 1);
  EXPECT_EQ(finish_closed(120s), std::vector<std::string>{session.id});
  EXPECT_EQ(probe_.calls, 2);
}

TEST_F(ChangeWatchTest, AChangeRestartsTheIdlePeriod) {
  auto session = settled_copy();
  finish_closed(0s);
  write(session.local_path, "v1!");
  // The write is noticed by this call, so the idle period runs from 50s: 139s is 89 s later and
  // brings no probe, 140s is 90 s later and does.
  finish_closed(50s);
  EXPECT_TRUE(finish_closed(139s).empty());
  EXPECT_EQ(probe_.calls, 0);
  finish_closed(140s);
  EXPECT_EQ(probe_.calls, 1);
  EXPECT_TRUE(stored(session));  // it changed since its download: work held
}

TEST_F(ChangeWatchTest, WhenUnsureOnlyACopyTwelveHoursOldIsEnded) {
  struct Case {
    const char* what;
    std::int64_t age;  // wall clock minus modification time, in seconds
    bool ends;
  };
  const Case cases[] = {
      {"43,199 s old", 43'199, false},
      {"43,200 s old", 43'200, true},
      {"modified in the future", -5, false},
  };
  for (const auto& c : cases) {
    // A new watch for each case, so no idle record carries over; its clock puts the copy at
    // exactly the age in the table. Twelve hours are 43,200 s, and that second itself already
    // counts as old enough.
    ChangeWatch watch([&] { return std::chrono::system_clock::time_point(std::chrono::seconds(saved_at + c.age)); });
    auto session = settled_copy();
    probe_.answer = Presence::Unsure;
    ASSERT_TRUE(watch.finish_closed(store_, account_, 0s, probe_).ok());
    auto ended = watch.finish_closed(store_, account_, 90s, probe_);
    ASSERT_TRUE(ended.ok());
    EXPECT_EQ(ended->size(), c.ends ? 1u : 0u) << c.what;
    EXPECT_EQ(stored(session).has_value(), !c.ends) << c.what;
    if (!c.ends) {
      // A surviving session must go before the next case: the one left at 43,199 s would also end
      // at 43,200 s, making two ended ids where one is expected.
      ASSERT_TRUE(editing::remove(store_, session).ok());
    }
  }
}

TEST_F(ChangeWatchTest, SessionsNotIdleInEditingAreNeitherProbedNorEnded) {
  struct Case {
    const char* what;
    void (*change)(EditSession&);
    bool watched_for_changes;  // a closing edit still has its changes queued
  };
  const Case cases[] = {
      {"saving", [](EditSession& s) { s.state = EditState::Saving, s.pending_item = "item"; }, false},
      {"conflict", [](EditSession& s) { s.state = EditState::Conflict; }, false},
      {"failed", [](EditSession& s) { s.state = EditState::Failed; }, false},
      {"opening", [](EditSession& s) { s.state = EditState::Opening; }, false},
      {"pending", [](EditSession& s) { s.pending_item = "item"; }, false},
      {"closing", [](EditSession& s) { s.closing = true; }, true},
  };
  for (const auto& c : cases) {
    auto session = settled_copy();
    c.change(session);
    put(session);
    // A closing edit is skipped here because a changed copy of it would be queued, which would
    // break the count of zero at the end.
    if (!c.watched_for_changes) {
      write(session.local_path, "changed");
      poll(0s);
      EXPECT_TRUE(poll(100s).empty()) << c.what;
    }
    finish_closed(0s);
    EXPECT_TRUE(finish_closed(100s).empty()) << c.what;
    EXPECT_EQ(probe_.calls, 0) << c.what;
    EXPECT_EQ(stored(session), session) << c.what;
  }
  EXPECT_EQ(queued(), 0u);
}

TEST_F(ChangeWatchTest, AnIdleRecordStartsAfreshWhenTheSessionComesBackToEditing) {
  auto session = settled_copy();
  finish_closed(0s);
  auto saving = session;
  saving.state = EditState::Saving;
  put(saving);
  // This pass sees the session away from editing and drops its idle record. Were the record from
  // 0s kept, the pass at 100s would already probe; instead it starts a new period, which ends at
  // 190s.
  finish_closed(60s);
  put(session);
  EXPECT_TRUE(finish_closed(100s).empty());
  EXPECT_EQ(probe_.calls, 0);
  finish_closed(190s);
  EXPECT_EQ(probe_.calls, 1);
}

TEST_F(ChangeWatchTest, AFailedRemovalIsTriedAgainAtTheNextProbe) {
  // The copy's folder can't be moved aside, so ending the edit fails after each probe. The session
  // must stay stored as it was, and the next try waits the usual 30 s, from 90s to 120s.
  auto session = unmovable_copy();
  set_modified(session.local_path, saved_at);

  finish_closed(0s);
  EXPECT_TRUE(finish_closed(90s).empty());
  EXPECT_TRUE(finish_closed(119s).empty());
  EXPECT_EQ(probe_.calls, 1);
  EXPECT_TRUE(finish_closed(120s).empty());
  EXPECT_EQ(probe_.calls, 2);
  EXPECT_EQ(stored(session), session);
}

TEST_F(ChangeWatchTest, LeavesRowsWhoseCopyPathIsNotOneWeMakeAlone) {
  auto outside = dir_.path() / "outside" / "Budget.xlsx";
  write(outside, "someone else's file");
  // Starts from a real session and repoints only its stored path, so the path is the one thing
  // that can make the watch leave the row alone.
  auto session = open_copy();
  session.local_path = outside;
  put(session);

  EXPECT_TRUE(poll(0s).empty());
  EXPECT_TRUE(poll(10s).empty());
  EXPECT_TRUE(finish_closed(200s).empty());
  EXPECT_EQ(stored(session), session);
  EXPECT_EQ(queued(), 0u);
  EXPECT_TRUE(std::filesystem::exists(outside));
}

}  // namespace
