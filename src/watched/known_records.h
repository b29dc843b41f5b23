#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/watched_file.h"

namespace watched::detail {

// An account's records as the folder scan read them, found by the key of
// their path. A pass that leaves them as read can hand them to the next
// pass, which then need not read them again while the store is unchanged.
//
// Records whose paths have the same key share their last one's place, their
// key's: what a pass forgets of one it forgets of all, and a look-up by key
// answers that last one.
class KnownRecords {
 public:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  explicit KnownRecords(std::vector<model::WatchedFile> records);

  std::size_t size() const { return records_.size(); }
  const model::WatchedFile& record(std::size_t i) const { return records_[i]; }
  // The place of record i's key.
  std::size_t place(std::size_t i) const { return places_[i]; }
  // The place of `key`, forgotten or not; `none` when no record has it.
  std::size_t place_of(std::string_view key) const;
  // Whether the records of `place` are still in this pass; only until the
  // pass adds a record.
  bool holds_place(std::size_t place) const { return !forgotten_[place]; }
  bool holds(std::size_t i) const { return holds_place(places_[i]); }
  // The record whose path has `key` and that this pass holds; `none` when
  // there is none.
  std::size_t find(std::string_view key) const;

  // Replaces record i with what the store holds for it now.
  void change(std::size_t i, model::WatchedFile record);
  void add(model::WatchedFile record, std::string key);
  // Leaves record i, and those that share its key, out of the rest of this
  // pass.
  void forget(std::size_t i);

  // Whether every record is still as read: none changed or added.
  bool as_read() const { return as_read_; }
  // Takes back what this pass forgot, for the next pass.
  void recall();

 private:
  std::vector<model::WatchedFile> records_;
  std::deque<std::string> keys_;  // stays in place for the index's views
  std::unordered_map<std::string_view, std::size_t> index_;
  std::vector<std::size_t> places_;
  std::vector<char> forgotten_;  // by place
  std::vector<std::size_t> forgotten_places_;
  bool as_read_ = true;
};

// The keys of a watched folder's PDFs as a pass listed them, with their
// places among the records: the same on the next pass for as long as the
// folder lists the same names in the same order and the records stay as
// read.
struct ListedKeys {
  std::filesystem::path folder;
  std::vector<std::string> names;
  std::vector<std::string> keys;
  std::vector<std::size_t> places;
};

}  // namespace watched::detail
