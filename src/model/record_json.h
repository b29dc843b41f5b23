#pragma once

// The JSON codecs of the shared records (see model/json_codec.h), for
// records of other modules that hold one of them.

#include "model/account.h"
#include "model/destination.h"
#include "model/edit_session.h"
#include "model/json_codec.h"
#include "model/queue_item.h"
#include "model/settings.h"
#include "model/watched_file.h"
#include "model/watched_folder.h"

namespace model {

MODEL_JSON_EXACT_CODEC(Destination);
MODEL_JSON_EXACT_CODEC(Account);
MODEL_JSON_EXACT_CODEC(WatchedFolder);
MODEL_JSON_EXACT_CODEC(Settings);
MODEL_JSON_EXACT_CODEC(QueueState);
MODEL_JSON_EXACT_CODEC(UploadPart);
MODEL_JSON_EXACT_CODEC(VersionTarget);
MODEL_JSON_EXACT_CODEC(QueueItem);
MODEL_JSON_EXACT_CODEC(EditState);
MODEL_JSON_EXACT_CODEC(EditSession);
MODEL_JSON_EXACT_CODEC(WatchedState);
MODEL_JSON_EXACT_CODEC(WatchedFile);

}  // namespace model
