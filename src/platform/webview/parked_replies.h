#pragma once

#include <glib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::webview {

// Long answers to the page's commands, waiting for the page to fetch them.
// Handed over as one JavaScript string, an answer of megabytes (a Snapshot
// of a long history) is copied several times over on the main loop, which
// can take nothing else meanwhile; fetched through the page's loader it
// crosses in small pieces. The page's bridge fetches each from its address
// under the page's origin once; one not fetched within a minute (the page
// went away) is dropped, by a main-loop timer that runs while any answer
// waits. An answer text that several calls share is kept once. Main thread
// only.
class ParkedReplies {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Text = std::shared_ptr<const std::string>;

  // Answers at least this long are parked.
  static constexpr std::size_t parked_from = 64 * 1024;
  static constexpr std::chrono::steady_clock::duration unfetched_lifetime = std::chrono::minutes(1);
  // The page fetches each answer as soon as it has its number, so only
  // what one page load asks for at once need wait: the Snapshot (some 13 MB
  // for a history of 10,000 items, and a few of them when changes come in
  // quick succession) and the workspace lists on screen. Past either bound
  // the oldest answers go first; the newest stays whatever its size, as the
  // page is about to fetch it. A text that several answers share counts
  // once towards the bytes.
  static constexpr std::size_t count_limit = 32;
  static constexpr std::size_t byte_limit = std::size_t{64} << 20;

  // Called each time answers leave, fetched or dropped, with the bytes of
  // the texts that no answer still parked holds, each text once (their
  // memory may then be given back).
  using LetGo = std::function<void(std::size_t bytes)>;

  explicit ParkedReplies(Clock now = &std::chrono::steady_clock::now, LetGo let_go = {});
  ~ParkedReplies();
  ParkedReplies(const ParkedReplies&) = delete;
  ParkedReplies& operator=(const ParkedReplies&) = delete;

  // Keeps `json` and answers its number.
  std::uint64_t park(Text json);
  // The answer parked under the last component of `path` ("/reply/<number>"),
  // taken out; null for any other path or number.
  Text take(std::string_view path);
  // Drops the answers not fetched within `unfetched_lifetime`, and answers
  // how long until the next one is due; none once nothing waits.
  std::optional<std::chrono::steady_clock::duration> drop_expired();

  static constexpr std::string_view path_prefix = "/reply/";

 private:
  struct Parked {
    Text json;
    std::chrono::steady_clock::time_point since;
  };
  void drop_over_bounds();
  // Reports the answers that `gone` held to `let_go`.
  void left(const std::vector<Text>& gone) const;
  // The bytes of the texts parked, each text once.
  std::size_t bytes() const;
  // While any answer waits, the main loop's timer runs `drop_expired` when
  // the oldest is due.
  void arm(std::chrono::steady_clock::duration delay);
  static gboolean on_timer(gpointer self);

  Clock now_;
  LetGo let_go_;
  // In the order parked, oldest first.
  std::map<std::uint64_t, Parked> parked_;
  std::uint64_t next_ = 1;
  guint timer_ = 0;
};

}  // namespace platform::webview
