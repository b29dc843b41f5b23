/*
 * Builds the JSON fields that say where an upload goes.
 */
#include "model/destination.h"

namespace model {

nlohmann::json Destination::upload_fields() const {
  nlohmann::json fields = nlohmann::json::object();
  fields["destination"] = destination;
  // The folder is always sent, as null when unset, while the two members below are left out.
  fields["folder_uuid"] = folder_uuid ? nlohmann::json(*folder_uuid) : nlohmann::json(nullptr);
  if (task_uuid) fields["task_uuid"] = *task_uuid;
  if (request_item_uuid) fields["request_item_uuid"] = *request_item_uuid;
  return fields;
}

}  // namespace model
