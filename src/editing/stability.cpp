#include "editing/stability.h"

#include <string_view>
#include <unordered_set>

namespace editing {

bool Stability::observe(const std::string& key, std::uint64_t size, std::uint64_t modified, Duration now) {
  auto [it, inserted] = entries_.try_emplace(key, Entry{size, modified, now});
  Entry& entry = it->second;
  if (!inserted && (entry.size != size || entry.modified != modified)) entry = Entry{size, modified, now};
  if (size == 0) return false;
  if (now < entry.first_seen) return false;
  return now - entry.first_seen >= stable_for;
}

void Stability::retain(const std::vector<std::string_view>& keys) {
  const std::unordered_set<std::string_view> keep(keys.begin(), keys.end());
  std::erase_if(entries_, [&](const auto& entry) { return !keep.contains(entry.first); });
}

}  // namespace editing
