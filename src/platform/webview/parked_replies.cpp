/*
 * Keeps answer texts in a map under rising numbers until they are taken, expire or are pushed out
 * by the bounds. Both park and take drop what has expired first, and a one-shot timer does so when
 * no call comes. Answers that go are passed to left, which works out how many bytes nothing parked
 * still holds.
 */
#include "platform/webview/parked_replies.h"

#include <charconv>
#include <set>

namespace platform::webview {

ParkedReplies::ParkedReplies(Clock now, LetGo let_go)
    : now_(std::move(now)), let_go_(std::move(let_go)) {}

ParkedReplies::~ParkedReplies() {
  if (timer_ != 0) g_source_remove(timer_);
}

std::optional<std::chrono::steady_clock::duration> ParkedReplies::drop_expired() {
  const auto now = now_();
  std::vector<Text> gone;
  std::erase_if(parked_, [now, &gone](const auto& entry) {
    if (now - entry.second.since < unfetched_lifetime) return false;
    gone.push_back(entry.second.json);
    return true;
  });
  left(gone);
  if (parked_.empty()) return std::nullopt;
  // Numbers rise with age, so the first entry is the next one due: parked 20 seconds ago, it gives
  // 40.
  return parked_.begin()->second.since + unfetched_lifetime - now;
}

std::size_t ParkedReplies::bytes() const {
  std::set<const std::string*> counted;
  std::size_t sum = 0;
  for (const auto& entry : parked_) {
    if (counted.insert(entry.second.json.get()).second) sum += entry.second.json->size();
  }
  return sum;
}

void ParkedReplies::drop_over_bounds() {
  std::vector<Text> gone;
  // The first test spares the newest: a single text of 100 MB stays, though it is over the byte
  // limit.
  while (parked_.size() > 1 && (parked_.size() > count_limit || bytes() > byte_limit)) {
    gone.push_back(std::move(parked_.begin()->second.json));
    parked_.erase(parked_.begin());
  }
  left(gone);
}

void ParkedReplies::left(const std::vector<Text>& gone) const {
  if (gone.empty() || !let_go_) return;
  std::set<const std::string*> counted;
  // Texts still parked enter the set first, so one that another entry shares does not count as
  // released.
  for (const auto& entry : parked_) counted.insert(entry.second.json.get());
  std::size_t released = 0;
  for (const auto& text : gone) {
    if (counted.insert(text.get()).second) released += text->size();
  }
  let_go_(released);
}

void ParkedReplies::arm(std::chrono::steady_clock::duration delay) {
  // Rounded up, as a timer that fired a fraction early would find nothing expired.
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
  timer_ = g_timeout_add(static_cast<guint>(milliseconds), &ParkedReplies::on_timer, this);
}

gboolean ParkedReplies::on_timer(gpointer self) {
  auto* parked = static_cast<ParkedReplies*>(self);
  parked->timer_ = 0;
  if (const auto next = parked->drop_expired()) parked->arm(*next);
  return G_SOURCE_REMOVE;
}

std::uint64_t ParkedReplies::park(Text json) {
  drop_expired();
  const std::uint64_t number = next_++;
  parked_.emplace(number, Parked{std::move(json), now_()});
  drop_over_bounds();
  // A timer already running was set for an older answer, and sets itself again for this one.
  if (timer_ == 0) arm(unfetched_lifetime);
  return number;
}

ParkedReplies::Text ParkedReplies::take(std::string_view path) {
  drop_expired();
  if (!path.starts_with(path_prefix)) return nullptr;
  const std::string_view digits = path.substr(path_prefix.size());
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return nullptr;
  const auto found = parked_.find(number);
  if (found == parked_.end()) return nullptr;
  Text json = std::move(found->second.json);
  parked_.erase(found);
  left({json});
  return json;
}

}  // namespace platform::webview
