#pragma once

#include <functional>

#include "model/error.h"

namespace editing {

// Told of what an edit left on disk where the user never looks, so that the
// failure log can say where it is: the user's own files kept beside an
// ended edit's copy (a "Save as" next to the copy, the copy renamed), or a
// copy set aside that could not be put back. Called on whichever thread
// found it.
using Report = std::function<void(const model::Error&)>;

// Installs where such findings go; the program does so once at start.
// Without one they are only kept.
void on_report(Report report);

namespace detail {
void report(const model::Error& finding);
}

}  // namespace editing
