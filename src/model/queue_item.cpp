/*
 * Lists uploaded parts as JSON and puts queue items back in the queue, either to wait or to start
 * over.
 */
#include "model/queue_item.h"

#include "model/error.h"
#include "model/uuid.h"

namespace model {

nlohmann::json free_form(const std::vector<UploadPart>& parts) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& part : parts) {
    nlohmann::json entry = nlohmann::json::object();
    entry["PartNumber"] = part.PartNumber;
    entry["ETag"] = part.ETag;
    list.push_back(std::move(entry));
  }
  return list;
}

void QueueItem::wait_for_two_factor(std::uint64_t now) {
  state = QueueState::Queued;
  // With `now` at 1000 the item is due at 1060. Its session, parts and attempt count stay as they
  // are.
  retry_at = now + 60;
  error = Error::two_factor_setup_required().text();
}

void QueueItem::restart_expired_upload() {
  operation_uuid = new_uuid();
  // Session and parts go together with the old operation id; the file's own details, such as spool
  // and checksums, are kept.
  session.reset();
  parts.clear();
  state = QueueState::Queued;
  attempts = 0;
  retry_at = 0;
  error.reset();
}

}  // namespace model
