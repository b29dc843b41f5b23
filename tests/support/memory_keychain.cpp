/*
 * Keeps secrets in a map and makes its calls fail on demand, with one mutex guarding both the
 * items and the switches. Reads, writes and deletes test the switches before touching the map, so
 * a refused call leaves the items as they were. The locked state is shared: once a write, a delete
 * or `read_unlocking` has opened the keychain, plain reads pass too.
 */
#include "support/memory_keychain.h"

namespace test_support {

model::Status MemoryKeychain::reachable() {
  std::lock_guard lock(mutex_);
  if (unreachable_) return model::Error::io("memory keychain switched off");
  return {};
}

// A refused prompt counts too and leaves the keychain locked, so the next ask prompts again; two
// writes after one accepted unlock count a single prompt.
bool MemoryKeychain::ask_to_unlock() {
  if (!locked_) return true;
  ++unlock_prompts_;
  locked_ = refuses_unlock_;
  return !locked_;
}

model::Result<std::optional<std::string>> MemoryKeychain::read_unlocking(const platform::keychain::ItemName& name) {
  {
    // Released before `read`, which takes the same non-recursive mutex and would deadlock.
    std::lock_guard lock(mutex_);
    if (!unreachable_) ask_to_unlock();
  }
  return read(name);
}

model::Result<std::optional<std::string>> MemoryKeychain::read(const platform::keychain::ItemName& name) {
  std::lock_guard lock(mutex_);
  if (unreachable_ || reads_fail_) return model::Error::io("memory keychain refuses reads");
  if (locked_) return model::Error::io(platform::keychain::locked_cause);
  auto found = items_.find({name.service, name.account});
  // A missing item is a success holding no value, unlike a refusal.
  if (found == items_.end()) return std::optional<std::string>();
  return std::optional<std::string>(found->second);
}

model::Status MemoryKeychain::write(const platform::keychain::ItemName& name, std::string_view secret) {
  std::lock_guard lock(mutex_);
  // Asked last, so a write that fails anyway counts no prompt.
  if (unreachable_ || writes_fail_ || !ask_to_unlock()) return model::Error::io("memory keychain refuses writes");
  items_[{name.service, name.account}] = std::string(secret);
  return {};
}

model::Result<bool> MemoryKeychain::remove(const platform::keychain::ItemName& name) {
  std::lock_guard lock(mutex_);
  if (unreachable_ || writes_fail_ || !ask_to_unlock()) return model::Error::io("memory keychain refuses deletes");
  return items_.erase({name.service, name.account}) > 0;
}

std::map<std::pair<std::string, std::string>, std::string> MemoryKeychain::items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

void MemoryKeychain::set_unreachable(bool unreachable) {
  std::lock_guard lock(mutex_);
  unreachable_ = unreachable;
}

void MemoryKeychain::set_reads_fail(bool fail) {
  std::lock_guard lock(mutex_);
  reads_fail_ = fail;
}

void MemoryKeychain::set_writes_fail(bool fail) {
  std::lock_guard lock(mutex_);
  writes_fail_ = fail;
}

void MemoryKeychain::set_locked(bool locked, bool refuses) {
  std::lock_guard lock(mutex_);
  locked_ = locked;
  refuses_unlock_ = refuses;
}

int MemoryKeychain::unlock_prompts() const {
  std::lock_guard lock(mutex_);
  return unlock_prompts_;
}

}  // namespace test_support
