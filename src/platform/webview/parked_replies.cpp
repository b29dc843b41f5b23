#include "platform/webview/parked_replies.h"

#include <charconv>

namespace platform::webview {

ParkedReplies::ParkedReplies(Clock now) : now_(std::move(now)) {}

ParkedReplies::~ParkedReplies() {
  if (timer_ != 0) g_source_remove(timer_);
}

std::optional<std::chrono::steady_clock::duration> ParkedReplies::drop_expired() {
  const auto now = now_();
  std::erase_if(parked_, [now](const auto& entry) { return now - entry.second.since >= unfetched_lifetime; });
  if (parked_.empty()) return std::nullopt;
  return parked_.begin()->second.since + unfetched_lifetime - now;
}

void ParkedReplies::drop_over_bounds() {
  const auto bytes = [this] {
    std::size_t sum = 0;
    for (const auto& entry : parked_) sum += entry.second.json.size();
    return sum;
  };
  while (parked_.size() > 1 && (parked_.size() > count_limit || bytes() > byte_limit)) parked_.erase(parked_.begin());
}

void ParkedReplies::arm(std::chrono::steady_clock::duration delay) {
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
  timer_ = g_timeout_add(static_cast<guint>(milliseconds), &ParkedReplies::on_timer, this);
}

gboolean ParkedReplies::on_timer(gpointer self) {
  auto* parked = static_cast<ParkedReplies*>(self);
  parked->timer_ = 0;
  if (const auto next = parked->drop_expired()) parked->arm(*next);
  return G_SOURCE_REMOVE;
}

std::uint64_t ParkedReplies::park(std::string json) {
  drop_expired();
  const std::uint64_t number = next_++;
  parked_.emplace(number, Parked{std::move(json), now_()});
  drop_over_bounds();
  if (timer_ == 0) arm(unfetched_lifetime);
  return number;
}

std::optional<std::string> ParkedReplies::take(std::string_view path) {
  drop_expired();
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
