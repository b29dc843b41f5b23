#pragma once

// The JSON codecs of the editing records (see model/json_codec.h).

#include "editing/session.h"
#include "model/json_codec.h"

namespace model {

MODEL_JSON_EXACT_CODEC(editing::EditState);
MODEL_JSON_EXACT_CODEC(editing::EditSession);

}  // namespace model
