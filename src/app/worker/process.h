#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "app/worker/context.h"
#include "model/account.h"
#include "model/queue_item.h"
#include "model/result.h"
#include "store/store.h"

namespace worker {

// Where the start call of an item goes and what it adds to the body.
struct StartRequest {
  std::string path;
  // Members beside those every start body has, as a sorted map.
  nlohmann::json fields;
};

// A new version starts under "/files/{file}/uploads" with its base version
// (its file must be a UUID, else "This Client or folder is unavailable");
// a new file under "/clients/{client}/uploads" with the destination's
// upload fields; an item with neither is "Choose a Client and folder".
model::Result<StartRequest> start_request(const model::QueueItem& item);

// Carries one item as far as it goes in one try: honours a cancel request,
// starts or resumes its upload with the workspace (always under the same
// operation key), puts the whole file or each part not yet stored, saving
// each part's tag as it lands, completes the upload and records the item
// completed. A cancel request is read again before each part and before
// completion. On an error the item in memory shows how far it got, saved or
// not; whether to retry is the caller's to decide.
model::Status process(const Context& context, const store::Store& store, const model::Account& account,
                      model::QueueItem& item);

}  // namespace worker
