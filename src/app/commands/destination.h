#pragma once

#include <cstddef>

#include "model/account.h"
#include "model/destination.h"
#include "model/result.h"
#include "model/settings.h"
#include "store/store.h"

namespace commands {

// How many recent Clients the settings keep.
inline constexpr std::size_t recent_clients_limit = 8;

// The refusal of a Client, folder or file id that is not one.
model::Error unavailable();

// Checks a Destination that came from the page before anything uses it:
// every uuid it carries must be a UUID, a request item needs its Job, and the
// kind of place must agree with the folder. Fails with `Error::Invalid`.
model::Status validate_destination(const model::Destination& destination);

// Puts `destination`, without its Job and request item, first among the
// recent Clients, in place of any entry of the same Client, and keeps the
// newest `recent_clients_limit`. The caller reads and writes the Settings.
void remember(model::Settings& settings, model::Destination destination);

// The same on the account's stored Settings, read, changed and written back
// under the process's one lock for Settings changes. A failed read writes
// nothing.
model::Status remember(const store::Store& store, const model::Account& account, model::Destination destination);

}  // namespace commands
