#pragma once

#include <sys/resource.h>

#include "app/app/runtime.h"

namespace app {

// The runtime's lanes that a descriptor limit of `limit` allows: each job of
// the pool for blocking work and of the lane for network work may hold a
// handful of descriptors at once, and what the rest of the program holds
// (the window and page engine, D-Bus, the upload worker, the update loop)
// is kept aside first. Never less than one job each.
Lanes lanes_for(rlim_t limit);

// Raises the process's soft descriptor limit toward its hard one, as far as
// the runtime's fullest lanes need and no further, since the programs it
// starts inherit it. Left as it is where it cannot be raised.
void raise_descriptor_limit();

// The soft descriptor limit in force.
rlim_t descriptor_limit();

}  // namespace app
