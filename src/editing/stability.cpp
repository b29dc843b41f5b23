#include "editing/stability.h"

#include <string_view>

namespace editing {

bool Stability::observe(const std::string& key, std::uint64_t size, std::uint64_t modified, Duration now) {
  auto [it, inserted] = entries_.try_emplace(key, Entry{size, modified, now});
  Entry& entry = it->second;
  if (!inserted && (entry.size != size || entry.modified != modified)) entry = Entry{size, modified, now, entry.retained};
  if (size == 0) return false;
  if (now < entry.first_seen) return false;
  return now - entry.first_seen >= stable_for;
}

void Stability::retain(const std::vector<std::string_view>& keys) {
  // Marks what stays rather than gathering the keys in a set: the scan lists
  // every PDF of its folders on each pass.
  ++retains_;
  for (std::string_view key : keys) {
    const auto found = entries_.find(key);
    if (found != entries_.end()) found->second.retained = retains_;
  }
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.retained != retains_; });
}

}  // namespace editing
