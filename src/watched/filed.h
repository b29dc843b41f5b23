#pragma once

#include "model/result.h"
#include "store/store.h"
#include <vector>

#include "model/watched_file.h"
#include "watched/folder.h"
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
// A PDF outside the watched `folders` is never moved ("The watched folder is
// unavailable"), and neither is one whose "Filed" is not a folder of its own
// beside it (a link to elsewhere included).
model::Result<Settled> settle_filed(const store::Store& store, model::WatchedFile record,
                                    const std::vector<WatchedFolder>& folders,
                                    const WallClock& wall_clock = system_seconds);

}  // namespace watched
