#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace editing {

// The settle test shared by the change watch and the folder scan: a file
// counts once it is not empty and its size and modification time have stayed
// the same for at least three seconds of the worker's monotonic clock.
class Stability {
 public:
  using Duration = std::chrono::nanoseconds;  // time since the worker started
  static constexpr Duration stable_for = std::chrono::seconds(3);

  // Records the observation; true when the file has settled.
  bool observe(const std::string& key, std::uint64_t size, std::uint64_t modified, Duration now);
  // Forgets every entry whose key is not listed.
  void retain(const std::vector<std::string_view>& keys);

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::uint64_t size;
    std::uint64_t modified;
    Duration first_seen;
    std::uint64_t retained = 0;  // the last `retain` that listed it
  };
  // Found by views of keys as well.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>> entries_;
  std::uint64_t retains_ = 0;
};

}  // namespace editing
