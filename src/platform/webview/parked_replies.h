#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::webview {

// Long answers to the page's commands, waiting for the page to fetch them.
// Handed over as one JavaScript string, an answer of megabytes (a Snapshot
// of a long history) is copied several times over on the main loop, which
// can take nothing else meanwhile; fetched through the page's loader it
// crosses in small pieces. The page's bridge fetches each from its address
// under the page's origin once; one not fetched within a minute (the page
// went away) is dropped. Main thread only.
class ParkedReplies {
 public:
  // Answers at least this long are parked.
  static constexpr std::size_t parked_from = 64 * 1024;

  // Keeps `json` and answers its number.
  std::uint64_t park(std::string json);
  // The answer parked under the last component of `path` ("/reply/<number>"),
  // taken out; none for any other path or number.
  std::optional<std::string> take(std::string_view path);

  static constexpr std::string_view path_prefix = "/reply/";

 private:
  struct Parked {
    std::string json;
    std::chrono::steady_clock::time_point since;
  };
  void drop_unfetched(std::chrono::steady_clock::time_point now);
  std::map<std::uint64_t, Parked> parked_;
  std::uint64_t next_ = 1;
};

}  // namespace platform::webview
