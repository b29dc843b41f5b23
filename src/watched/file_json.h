#pragma once

// The JSON codecs of the watched-file records (see model/json_codec.h); the
// WatchedFolder codec lives with the Settings that hold it
// (model/record_json.h).

#include "model/json_codec.h"
#include "watched/file.h"

namespace model {

MODEL_JSON_EXACT_CODEC(watched::WatchedState);
MODEL_JSON_EXACT_CODEC(watched::WatchedFile);

}  // namespace model
