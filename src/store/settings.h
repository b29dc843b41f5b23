#pragma once

#include <functional>
#include <string>

#include "model/result.h"
#include "model/settings.h"
#include "store/store.h"

namespace store {

// An account's Settings: the defaults while none are stored.
model::Result<model::Settings> settings(const Store& store, const std::string& account_id);

// Reads the account's Settings, applies `change` and writes them back whole,
// returning what was written. The main thread and the blocking pool both
// change Settings; every change goes through here, one at a time in this
// process, so that two changes made at the same moment both survive. A
// failed read writes nothing.
model::Result<model::Settings> update_settings(const Store& store, const std::string& account_id,
                                               const std::function<void(model::Settings&)>& change);

}  // namespace store
