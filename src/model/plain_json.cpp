#include "model/json_codec.h"

namespace model {

// Plain values kept as settings of their own ("last_pick_folder",
// "device_id", "close_hint_shown").
MODEL_JSON_INSTANTIATE(std::string)
MODEL_JSON_INSTANTIATE(std::filesystem::path)
MODEL_JSON_INSTANTIATE(bool)

}  // namespace model
