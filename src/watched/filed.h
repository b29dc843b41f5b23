#pragma once

#include "model/result.h"
#include "store/store.h"
#include "watched/file.h"
#include "watched/wall_clock.h"

namespace watched {

// What became of a filed PDF.
enum class Settled {
  Moved,      // into the "Filed" folder beside it; its record is gone
  Gone,       // the PDF no longer exists; its record is gone
  Reoffered,  // it changed after it was filed and waits to be filed again
};

// Finishes a PDF whose upload completed (`record` in the state filed). A
// failure leaves the record filed for the next scan to try again. The caller
// holds `detail::lock_records` and has just read `record`.
model::Result<Settled> settle_filed(const store::Store& store, WatchedFile record,
                                    const WallClock& wall_clock = system_seconds);

}  // namespace watched
