/*
 * Tells the page that something changed, through an event with a null payload.
 */
#include "app/commands/events.h"

#include "app/commands/host.h"

namespace commands {

void emit_changed(Host& host) { host.desktop().emit("desktop:changed", nullptr); }

}  // namespace commands
