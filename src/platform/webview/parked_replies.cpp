#include "platform/webview/parked_replies.h"

#include <charconv>

namespace platform::webview {

void ParkedReplies::drop_unfetched(std::chrono::steady_clock::time_point now) {
  std::erase_if(parked_, [now](const auto& entry) { return now - entry.second.since > std::chrono::minutes(1); });
}

std::uint64_t ParkedReplies::park(std::string json) {
  const auto now = std::chrono::steady_clock::now();
  drop_unfetched(now);
  const std::uint64_t number = next_++;
  parked_.emplace(number, Parked{std::move(json), now});
  return number;
}

std::optional<std::string> ParkedReplies::take(std::string_view path) {
  drop_unfetched(std::chrono::steady_clock::now());
  if (!path.starts_with(path_prefix)) return std::nullopt;
  const std::string_view digits = path.substr(path_prefix.size());
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  const auto found = parked_.find(number);
  if (found == parked_.end()) return std::nullopt;
  std::string json = std::move(found->second.json);
  parked_.erase(found);
  return json;
}

}  // namespace platform::webview
