#include "watched/known_records.h"

#include "model/paths.h"

namespace watched::detail {

KnownRecords::KnownRecords(std::vector<model::WatchedFile> records) : records_(std::move(records)) {
  index_.reserve(records_.size());
  for (std::size_t i = 0; i < records_.size(); ++i) {
    index_[keys_.emplace_back(model::path_key(records_[i].path))] = i;
  }
}

std::size_t KnownRecords::find(std::string_view key) const {
  const auto found = index_.find(key);
  return found == index_.end() ? none : found->second;
}

void KnownRecords::change(std::size_t i, model::WatchedFile record) {
  as_read_ = false;
  records_[i] = std::move(record);
}

void KnownRecords::add(model::WatchedFile record, std::string key) {
  as_read_ = false;
  index_[keys_.emplace_back(std::move(key))] = records_.size();
  records_.push_back(std::move(record));
}

void KnownRecords::forget(std::size_t i) {
  const auto found = index_.find(keys_[i]);
  if (found == index_.end()) return;
  forgotten_.emplace_back(*found);
  index_.erase(found);
}

void KnownRecords::recall() {
  for (const auto& [key, i] : forgotten_) index_.emplace(key, i);
  forgotten_.clear();
}

}  // namespace watched::detail
