/*
 * Keeps records in a vector, an index from path key to position, and one forgotten mark per place.
 * Forgetting only sets a mark, so positions stay valid through a pass and recall needs to clear
 * just the marks that were set.
 */
#include "watched/known_records.h"

#include "model/paths.h"

namespace watched::detail {

KnownRecords::KnownRecords(std::vector<model::WatchedFile> records) : records_(std::move(records)) {
  index_.reserve(records_.size());
  for (std::size_t i = 0; i < records_.size(); ++i) {
    // The views stay valid because a deque does not move its elements when it grows at the end. A
    // repeated key overwrites the position: keys a, b, a leave a at 2.
    index_[keys_.emplace_back(model::path_key(records_[i].path))] = i;
  }
  places_.reserve(records_.size());
  // Needs the finished index: for keys a, b, a the places are 2, 1, 2.
  for (const std::string& key : keys_) places_.push_back(index_.find(key)->second);
  forgotten_.assign(records_.size(), false);
}

std::size_t KnownRecords::place_of(std::string_view key) const {
  const auto found = index_.find(key);
  return found == index_.end() ? none : found->second;
}

std::size_t KnownRecords::find(std::string_view key) const {
  const std::size_t found = place_of(key);
  return found != none && holds_place(found) ? found : none;
}

void KnownRecords::change(std::size_t i, model::WatchedFile record) {
  as_read_ = false;
  records_[i] = std::move(record);
}

void KnownRecords::add(model::WatchedFile record, std::string key) {
  as_read_ = false;
  const std::size_t i = records_.size();
  records_.push_back(std::move(record));
  places_.push_back(i);
  forgotten_.push_back(false);
  index_.insert_or_assign(keys_.emplace_back(std::move(key)), i);
}

void KnownRecords::forget(std::size_t i) {
  const std::size_t place = places_[i];
  if (forgotten_[place]) return;
  forgotten_[place] = true;
  forgotten_places_.push_back(place);
}

void KnownRecords::recall() {
  for (std::size_t place : forgotten_places_) forgotten_[place] = false;
  forgotten_places_.clear();
}

}  // namespace watched::detail
