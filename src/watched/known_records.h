#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/watched_file.h"

namespace watched::detail {

// An account's records as the folder scan read them, found by the key of
// their path. A pass that leaves them as read can hand them to the next
// pass, which then need not read them again while the store is unchanged.
class KnownRecords {
 public:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  explicit KnownRecords(std::vector<model::WatchedFile> records);

  std::size_t size() const { return records_.size(); }
  const model::WatchedFile& record(std::size_t i) const { return records_[i]; }
  const std::string& key(std::size_t i) const { return keys_[i]; }
  bool holds(std::size_t i) const { return index_.contains(keys_[i]); }
  // The record whose path has `key`; `none` when there is none.
  std::size_t find(std::string_view key) const;

  // Replaces record i with what the store holds for it now.
  void change(std::size_t i, model::WatchedFile record);
  void add(model::WatchedFile record, std::string key);
  // Leaves record i out of the rest of this pass.
  void forget(std::size_t i);

  // Whether every record is still as read: none changed or added.
  bool as_read() const { return as_read_; }
  // Takes back what this pass forgot, for the next pass.
  void recall();

 private:
  std::vector<model::WatchedFile> records_;
  std::deque<std::string> keys_;  // stays in place for the index's views
  std::unordered_map<std::string_view, std::size_t> index_;
  std::vector<std::pair<std::string_view, std::size_t>> forgotten_;
  bool as_read_ = true;
};

}  // namespace watched::detail
