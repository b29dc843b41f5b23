#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "editing/stability.h"
#include "model/queue_item.h"
#include "model/result.h"
#include "open_files/open_files.h"
#include "store/store.h"

namespace editing {

// The upload worker's watch over editing copies, kept from pass to pass: it
// queues each saved and settled change as a new version and ends the edits
// whose copy has been left alone and is no longer open anywhere. There is no
// file-system notification; copies are compared by size and modification time.
class ChangeWatch {
 public:
  using Duration = Stability::Duration;  // the worker's monotonic clock
  using WallClock = std::function<std::chrono::system_clock::time_point()>;

  static constexpr Duration quiet_for = std::chrono::seconds(90);
  static constexpr Duration probe_every = std::chrono::seconds(30);
  // When the probe cannot tell, a copy this old by the wall clock counts as closed.
  static constexpr std::chrono::seconds idle_close_age{43'200};

  ChangeWatch();
  explicit ChangeWatch(WallClock wall_clock);

  // Queues a new version of every editing copy that changed and has settled;
  // answers the items queued. Fails only when the sessions cannot be listed.
  model::Result<std::vector<model::QueueItem>> poll(const store::Store& store, const std::string& account,
                                                    Duration now);

  // Ends the edits that have been idle for 90 seconds, that no program holds
  // open and that hold no work; answers their ids. Probes one copy at most
  // every 30 seconds. Fails only when the sessions cannot be listed.
  model::Result<std::vector<std::string>> finish_closed(const store::Store& store, const std::string& account,
                                                        Duration now, open_files::OpenFiles& open_files);

 private:
  // The idle record of one edit.
  struct Quiet {
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
    Duration since{};                // the last change seen, or the first sight
    std::optional<Duration> probed;  // the last probe
  };

  bool old_enough(const std::filesystem::path& copy) const;

  Stability stability_;
  std::unordered_map<std::string, Quiet> quiet_;  // by session id
  WallClock wall_clock_;
};

}  // namespace editing
